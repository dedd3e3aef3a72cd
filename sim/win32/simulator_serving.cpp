// The simulator's serving on Windows: none. It serves a pseudo-terminal, which Windows has not:
// Start throws, so `lmr --sim` says so and a Windows program talks to lmr-sim running on Linux
// (or under wine's COM port link) instead. The memory, log and faults are as on Linux.
#include <stdexcept>
#include <system_error>

#include "simulator.h"
#include "simulator_impl.h"

namespace Corvane::Lumera::Sim {

struct Simulator::Serving {};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}
Simulator::~Simulator() = default;

void Simulator::Start() {
    throw std::system_error(std::make_error_code(std::errc::function_not_supported),
                            "the built-in simulator serves a pseudo-terminal, which Windows has "
                            "not; run lmr-sim on Linux and name its port with --device");
}
void Simulator::Stop() {}
std::string Simulator::DevicePath() const { return ""; }
uint32_t Simulator::BitRate() const { return 0; }

void Simulator::Unplug() {}
void Simulator::Plug() {}
bool Simulator::Plugged() const { return false; }
void Simulator::SetThrottle(bool) {}
void Simulator::SetBridge(std::optional<BridgeSettings>) {}
std::string Simulator::MakeBridgeRoot(bool, const std::string&) {
    throw std::logic_error("the simulator has no system tree on Windows");
}

}  // namespace Corvane::Lumera::Sim
