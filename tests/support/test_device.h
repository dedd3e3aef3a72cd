// The instrument a ServiceTest talks to. On POSIX the simulator of the test's own process,
// serving a pseudo-terminal; on Windows, where that simulator does not serve, a simulator the
// test's runner started, named by LUMERA_TEST_DEVICE (tests/portable/wine_run.sh --sim serves
// lmr-sim's pseudo-terminal as a COM port of wine's).
#pragma once

#include <string>

#include "simulator.h"

namespace Corvane::Lumera::Testing {

// The device path to name to the service; throws when there is no instrument to talk to.
std::string StartTestDevice(Sim::Simulator& sim);
void StopTestDevice(Sim::Simulator& sim);

}  // namespace Corvane::Lumera::Testing
