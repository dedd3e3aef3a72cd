#include "simulator.h"

#include "faults.h"
#include "log.h"
#include "route_memory.h"
#include "server.h"

#include <stdexcept>

namespace Corvane::Lumera::Sim {

struct Simulator::Impl {
    Memory memory;
    TransactionLog log;
    FaultPlan faults;
    Server server{memory, log, faults};
    RouteMemory route{memory};
    std::optional<BridgeSettings> bridge;
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}
Simulator::~Simulator() { Stop(); }

void Simulator::Start() { impl_->server.Start(); }
void Simulator::Stop() { impl_->server.Stop(); }
std::string Simulator::DevicePath() const { return impl_->server.DevicePath(); }

void Simulator::SetIdentity(const SlaveID& id) { impl_->memory.SetIdentity(id); }
SlaveID Simulator::Identity() const { return impl_->memory.Identity(); }
void Simulator::SetBattery(uint16_t carga, uint16_t tension) {
    impl_->memory.SetBattery(carga, tension);
}
void Simulator::SetClockOffset(int64_t seconds) { impl_->memory.SetClockOffset(seconds); }
void Simulator::SetClock(uint32_t instrumentSeconds) { impl_->memory.SetClock(instrumentSeconds); }
uint32_t Simulator::Clock() const { return impl_->memory.Clock(); }
Memory& Simulator::memory() { return impl_->memory; }
RouteMemory& Simulator::route() { return impl_->route; }
uint32_t Simulator::BitRate() const { return impl_->server.BitRate(); }

std::vector<Transaction> Simulator::Log() const { return impl_->log.Snapshot(); }
std::size_t Simulator::TransactionCount() const { return impl_->log.Count(); }
void Simulator::ClearLog() { impl_->log.Clear(); }

bool Simulator::WaitForTransactions(std::size_t count, std::chrono::milliseconds deadline) {
    return impl_->log.WaitFor([count](const auto& log) { return log.size() >= count; }, deadline);
}

bool Simulator::WaitFor(const std::function<bool(const std::vector<Transaction>&)>& pred,
                        std::chrono::milliseconds deadline) {
    return impl_->log.WaitFor(pred, deadline);
}

void Simulator::InjectFault(Fault fault, std::size_t atTransaction) {
    impl_->faults.At(fault, atTransaction);
}
void Simulator::InjectFaultWhen(Fault fault, std::function<bool(const Transaction&)> match) {
    impl_->faults.When(fault, std::move(match));
}
void Simulator::ClearFaults() { impl_->faults.Clear(); }

void Simulator::Unplug() { impl_->server.Unplug(); }
void Simulator::Plug() { impl_->server.Plug(); }
bool Simulator::Plugged() const { return impl_->server.Plugged(); }
void Simulator::SetThrottle(bool on) { impl_->server.SetThrottle(on); }
void Simulator::SetBridge(std::optional<BridgeSettings> settings) {
    impl_->bridge = settings;
    impl_->server.SetBridge(settings);
}

std::string Simulator::MakeBridgeRoot(bool fixedLatency, const std::string& dir) {
    if (!impl_->bridge) throw std::logic_error("a system root needs a bridge (SetBridge)");
    auto root = std::make_unique<BridgeRoot>(*impl_->bridge, fixedLatency, dir);
    std::string path = root->Path();
    impl_->server.SetBridgeRoot(std::move(root));
    return path;
}

}  // namespace Corvane::Lumera::Sim
