// One 502-byte read and one 502-byte write against the simulator (a separate process) over the
// pseudo-terminal: transactions per second and host CPU per transaction, unpaced, and with the
// simulator pacing the line as a wire at 3,000,000 and at 230,400 bit/s would.
#include <benchmark/benchmark.h>

#include <array>

#include "link/memory_map.h"
#include "link/protocol.h"
#include "service/default_service.h"
#include "support/job_meter.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

enum class Line { Unpaced, Paced3M, Paced230k };

void Run(benchmark::State& state, bool write, Line line) {
    std::vector<std::string> args;
    if (line != Line::Unpaced) args.push_back("--throttle");
    SimProcess sim(args);
    if (!OpenLink(sim.DevicePath(), line != Line::Paced230k)) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    std::array<uint8_t, 502> buf{};
    JobMeter meter(sim);
    meter.Start();
    for (auto _ : state) {
        const bool ok = write ? RWCWrite(Link(), Address::AnalysisTable, 502, buf.data())
                              : RWCRead(Link(), Address::AnalysisTable, 502, buf.data());
        if (!ok) {
            state.SkipWithError("transaction failed");
            break;
        }
    }
    meter.Stop(state.iterations());
    CloseLink();
    if (!meter.Report(state, line != Line::Unpaced)) return;
    state.counters["transactions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Read502(benchmark::State& s) { Run(s, false, Line::Unpaced); }
void BM_Write502(benchmark::State& s) { Run(s, true, Line::Unpaced); }
void BM_Read502_3Mbit(benchmark::State& s) { Run(s, false, Line::Paced3M); }
void BM_Write502_3Mbit(benchmark::State& s) { Run(s, true, Line::Paced3M); }
void BM_Read502_230k(benchmark::State& s) { Run(s, false, Line::Paced230k); }
void BM_Write502_230k(benchmark::State& s) { Run(s, true, Line::Paced230k); }

// Process CPU time is the host's alone: the simulator runs in its own process.
BENCHMARK(BM_Read502)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write502)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read502_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write502_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
// 22.7 ms a transaction: a fixed count keeps the run short.
BENCHMARK(BM_Read502_230k)->MeasureProcessCPUTime()->UseRealTime()->Iterations(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write502_230k)->MeasureProcessCPUTime()->UseRealTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Corvane::Lumera::Bench
