// Why a serial device cannot be used, told apart so that the user can be told the remedy: the
// device is not there, this user may not open it, another process holds it, or it is no
// terminal at all. Each backend tells its system's errors in these terms, with the remedy in
// words (posix/device_problem.h, win32/device_problem.h).
#pragma once

#include "lumera/Device.h"

namespace Corvane::Lumera {

// The device layer tells its problems in the public enumeration hosts read.
using DeviceProblem = Service::EDeviceError;

}  // namespace Corvane::Lumera
