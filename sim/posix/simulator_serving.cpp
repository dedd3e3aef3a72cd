// The simulator's serving on Linux: a Server on a pseudo-terminal, over the memory, log and
// faults of simulator.cpp.
#include <optional>
#include <stdexcept>

#include "server.h"
#include "simulator.h"
#include "simulator_impl.h"

namespace Corvane::Lumera::Sim {

struct Simulator::Serving {
    explicit Serving(Impl& state) : server{state.memory, state.log, state.faults} {}
    Server server;
    std::optional<BridgeSettings> bridge;
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {
    impl_->serving = std::make_unique<Serving>(*impl_);
}
Simulator::~Simulator() { Stop(); }

void Simulator::Start() { impl_->serving->server.Start(); }
void Simulator::Stop() { impl_->serving->server.Stop(); }
std::string Simulator::DevicePath() const { return impl_->serving->server.DevicePath(); }
uint32_t Simulator::BitRate() const { return impl_->serving->server.BitRate(); }

void Simulator::Unplug() { impl_->serving->server.Unplug(); }
void Simulator::Plug() { impl_->serving->server.Plug(); }
bool Simulator::Plugged() const { return impl_->serving->server.Plugged(); }
void Simulator::SetThrottle(bool on) { impl_->serving->server.SetThrottle(on); }
void Simulator::SetBridge(std::optional<BridgeSettings> settings) {
    impl_->serving->bridge = settings;
    impl_->serving->server.SetBridge(settings);
}

std::string Simulator::MakeBridgeRoot(bool fixedLatency, const std::string& dir) {
    Serving& serving = *impl_->serving;
    if (!serving.bridge) throw std::logic_error("a system root needs a bridge (SetBridge)");
    auto root = std::make_unique<BridgeRoot>(*serving.bridge, fixedLatency, dir);
    std::string path = root->Path();
    serving.server.SetBridgeRoot(std::move(root));
    return path;
}

}  // namespace Corvane::Lumera::Sim
