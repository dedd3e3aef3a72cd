#include "support/job_meter.h"

#include <time.h>

namespace Corvane::Lumera::Bench {

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

JobMeter::JobMeter(SimProcess& sim) : sim_(sim) {
    const auto wire = sim_.Wire();
    ok_ = wire.has_value();
    if (wire) wireAtStart_ = *wire;
    simCpuAtStart_ = sim_.CpuSeconds();
}

void JobMeter::Start() {
    started_ = std::chrono::steady_clock::now();
    cpuStarted_ = ProcessCpuSeconds();
}

void JobMeter::Stop(int64_t runs) {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started_;
    seconds_ += elapsed.count();
    cpu_ += ProcessCpuSeconds() - cpuStarted_;
    runs_ += runs;
}

bool JobMeter::Report(benchmark::State& state, bool paced) {
    const double simCpu = sim_.CpuSeconds() - simCpuAtStart_;
    const auto now = sim_.Wire();
    if (!ok_ || !now || runs_ == 0 || now->transactions == wireAtStart_.transactions) {
        state.SkipWithError("the simulator's transaction count could not be read");
        return false;
    }
    const Sim::WireSummary wire = *now - wireAtStart_;
    const double runs = static_cast<double>(runs_);
    const double transactions = static_cast<double>(wire.transactions);
    state.counters["transactions"] = transactions / runs;
    state.counters["wire_s"] = wire.wireSeconds / runs;
    state.counters["wire_MB"] = static_cast<double>(wire.requestBytes + wire.replyBytes) / 1e6 / runs;
    state.counters["time_us/transaction"] = seconds_ * 1e6 / transactions;
    state.counters["cpu_us/transaction"] = cpu_ * 1e6 / transactions;
    state.counters["sim_cpu_us/transaction"] = simCpu * 1e6 / transactions;
    if (paced) state.counters["time/wire"] = seconds_ / wire.wireSeconds;
    return true;
}

}  // namespace Corvane::Lumera::Bench
