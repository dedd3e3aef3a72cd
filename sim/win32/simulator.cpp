// The simulator on Windows: the instrument's memory, log and faults as on Linux, but no serving.
// It serves a pseudo-terminal, which Windows has not: Start throws, so `lmr --sim` says so and a
// Windows program talks to lmr-sim running on Linux (or under wine's COM port link) instead.
#include <stdexcept>
#include <system_error>

#include "faults.h"
#include "log.h"
#include "route_memory.h"
#include "simulator.h"

namespace Corvane::Lumera::Sim {

struct Simulator::Impl {
    Memory memory;
    TransactionLog log;
    FaultPlan faults;
    RouteMemory route{memory};
};

Simulator::Simulator() : impl_(std::make_unique<Impl>()) {}
Simulator::~Simulator() = default;

void Simulator::Start() {
    throw std::system_error(std::make_error_code(std::errc::function_not_supported),
                            "the built-in simulator serves a pseudo-terminal, which Windows has "
                            "not; run lmr-sim on Linux and name its port with --device");
}
void Simulator::Stop() {}
std::string Simulator::DevicePath() const { return ""; }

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
uint32_t Simulator::BitRate() const { return 0; }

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

void Simulator::Unplug() {}
void Simulator::Plug() {}
bool Simulator::Plugged() const { return false; }
void Simulator::SetThrottle(bool) {}
void Simulator::SetBridge(std::optional<BridgeSettings>) {}
std::string Simulator::MakeBridgeRoot(bool, const std::string&) {
    throw std::logic_error("the simulator has no system tree on Windows");
}

}  // namespace Corvane::Lumera::Sim
