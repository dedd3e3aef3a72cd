// The figures of a job run against lmr-sim in its own process: wall time, the host's CPU (this
// process), the simulator's CPU, and the transactions with the wire time their frames need, as
// the simulator counts them.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {

class JobMeter {
public:
    // Counts from now on: whatever the simulator served before (opening the link, reading the
    // identity, a job that prepares the instrument) is left out.
    explicit JobMeter(SimProcess& sim);

    // Around the runs of the job (one or many), so that work between runs (removing the last
    // run's files) is left out of the time and the host's CPU.
    void Start();
    void Stop(int64_t runs = 1);

    // Per run: transactions, wire_s and wire_MB (both frames of every transaction); per transaction: time_us, cpu_us (host) and sim_cpu_us;
    // with `paced` (the simulator paces the line), time/wire: the time of the runs over the wire
    // time of their frames, 1 at the physical limit. Returns false (and marks the state skipped)
    // when the simulator's figures could not be had.
    bool Report(benchmark::State& state, bool paced);

private:
    SimProcess& sim_;
    Sim::WireSummary wireAtStart_;
    double simCpuAtStart_ = 0;
    std::chrono::steady_clock::time_point started_;
    double cpuStarted_ = 0;
    double seconds_ = 0, cpu_ = 0;
    int64_t runs_ = 0;
    bool ok_ = true;
};

double ProcessCpuSeconds();

}  // namespace Corvane::Lumera::Bench
