#include "support/test_device.h"

namespace Corvane::Lumera::Testing {

std::string StartTestDevice(Sim::Simulator& sim) {
    sim.Start();
    return sim.DevicePath();
}

void StopTestDevice(Sim::Simulator& sim) { sim.Stop(); }

}  // namespace Corvane::Lumera::Testing
