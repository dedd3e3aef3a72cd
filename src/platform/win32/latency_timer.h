// The latency timer on Windows: the bridge's virtual COM port driver keeps it as the
// LatencyTimer value of the port's device parameters in the registry (set in the Device
// Manager: the port's Properties, Port Settings, Advanced, Latency Timer). A process cannot
// change it; it can only read what is in force.
#pragma once

#include <string>

#include "platform/latency_timer.h"

namespace Corvane::Lumera::Win32 {

// What is in force on the port named (COM7): DriverSetting and its value where the driver keeps
// one, NotApplicable and -1 where it keeps none (another driver, or a port without a device
// entry, as wine's ports are).
LatencyOutcome PortLatency(const std::string& port);

}  // namespace Corvane::Lumera::Win32
