// The simulator's accessors of its memory, log and faults, the same on every system; the
// serving is the system's (simulator_serving.cpp on Linux, win32/simulator_serving.cpp).
#include "simulator.h"

#include <utility>

#include "simulator_impl.h"

namespace Corvane::Lumera::Sim {

void Simulator::SetIdentity(const SlaveID& id) { impl_->memory.SetIdentity(id); }
SlaveID Simulator::Identity() const { return impl_->memory.Identity(); }
void Simulator::SetBattery(uint16_t carga, uint16_t tension) {
    impl_->memory.SetBattery(carga, tension);
}
void Simulator::SetClockOffset(int64_t seconds) { impl_->memory.SetClockOffset(seconds); }
void Simulator::SetClock(uint32_t instrumentSeconds) { impl_->memory.SetClock(instrumentSeconds); }
uint32_t Simulator::Clock() const { return impl_->memory.Clock(); }
// This reference and the one from route() lead into the simulator's own state, so neither may be
// used after the simulator is destroyed.
Memory& Simulator::memory() { return impl_->memory; }
RouteMemory& Simulator::route() { return impl_->route; }

// Returned by value, so the caller can go through it while serving continues.
std::vector<Transaction> Simulator::Log() const { return impl_->log.Snapshot(); }
std::size_t Simulator::TransactionCount() const { return impl_->log.Count(); }
void Simulator::ClearLog() { impl_->log.Clear(); }

bool Simulator::WaitForTransactions(std::size_t count, std::chrono::milliseconds deadline) {
    // The test is "at least", since several entries may arrive before the waiter looks. The count
    // is the log's total, not the number of new entries: with 3 logged, waiting for 5 needs two
    // more.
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
    // The predicate is kept and run later on the serving thread, so whatever it captures by
    // reference must live until then.
    impl_->faults.When(fault, std::move(match));
}
void Simulator::ClearFaults() { impl_->faults.Clear(); }

}  // namespace Corvane::Lumera::Sim
