// One 502-byte read and one 502-byte write against the simulator (a separate process) over the
// pseudo-terminal: transactions per second and host CPU per transaction, unthrottled and with the
// simulator pacing the line as a 3,000,000 bit/s wire would.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "link/memory_map.h"
#include "link/protocol.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

// Bytes on the wire of one transaction carrying 502 data bytes: a 10-byte frame one way and a
// 512-byte frame the other.
constexpr double kWireBytes = 10 + 512;

void Run(benchmark::State& state, bool write, bool throttle) {
    SimProcess sim(throttle ? std::vector<std::string>{"--throttle"} : std::vector<std::string>{});
    if (!OpenLink(sim.DevicePath(), throttle)) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    std::array<uint8_t, 502> buf{};
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const bool ok = write ? RWCWrite(Address::AnalysisTable, 502, buf.data())
                              : RWCRead(Address::AnalysisTable, 502, buf.data());
        if (!ok) {
            state.SkipWithError("transaction failed");
            break;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    CloseLink();
    state.counters["transactions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (throttle) {
        // The share of the measured time that the frames need on a 3,000,000 bit/s wire.
        const double wireSeconds = kWireBytes * 10 / 3e6;
        state.counters["wire_fraction"] = wireSeconds * static_cast<double>(state.iterations()) / elapsed.count();
    }
}

void BM_Read502(benchmark::State& s) { Run(s, false, false); }
void BM_Write502(benchmark::State& s) { Run(s, true, false); }
void BM_Read502_3Mbit(benchmark::State& s) { Run(s, false, true); }
void BM_Write502_3Mbit(benchmark::State& s) { Run(s, true, true); }

// Process CPU time is the host's alone: the simulator runs in its own process.
BENCHMARK(BM_Read502)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write502)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read502_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write502_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace Corvane::Lumera::Bench
