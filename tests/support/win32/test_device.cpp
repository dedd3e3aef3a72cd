#include <cstdlib>
#include <stdexcept>

#include "support/test_device.h"

namespace Corvane::Lumera::Testing {

std::string StartTestDevice(Sim::Simulator&) {
    const char* device = std::getenv("LUMERA_TEST_DEVICE");
    if (device == nullptr || *device == '\0') {
        throw std::runtime_error(
            "LUMERA_TEST_DEVICE names no COM port with a simulator (run the test through "
            "tests/portable/wine_run.sh --sim)");
    }
    return device;
}

void StopTestDevice(Sim::Simulator&) {}

}  // namespace Corvane::Lumera::Testing
