// The recorder upload against lmr-sim in its own process over the pseudo-terminal: time, host
// CPU (the process CPU time is the host's alone), the simulator's CPU, and the transactions
// with the wire time their frames need, as the simulator counts them.
//  - unpaced, for the built-in recorder and for recordings that grow in analyses alone, in
//    register records alone, and in all three parts up to the largest (512 analyses that fill
//    the host's analysis buffer, 36,000 register records, ten full ODS tests);
//  - paced as a wire at 3,000,000 and at 230,400 bit/s (firmware 29 keeps the link there), for
//    the built-in recorder and an eighth of the largest; the largest recording paced takes
//    about 100 s at 3,000,000 and 22 min at 230,400 bit/s, so those two run only with
//    LUMERA_BENCH_LONG=1 in the environment;
//  - paced at 3,000,000 bit/s through a modelled USB bridge (lmr-sim --bridge), each chip at
//    latency timers of 16, 2 and 1 ms, with the connection engine's polls as lmr runs, the
//    library seeing the bridge (its pieces chosen for the chip) and not (maxData pieces): the
//    built-in recorder, and with LUMERA_BENCH_LONG=1 an eighth of the largest and the largest.
// Then the writers alone, each against a plain sequential write of the same number of bytes
// into the same folder, in the same run: the trend and vector files of 36,000 records, the
// largest analysis file of each kind, and a full ODS test.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "files/writers.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "recorder/jobs.h"
#include "recorder_scenarios.h"
#include "service/default_service.h"
#include "link/read_piece.h"
#include "support/bridge_run.h"
#include "support/job_meter.h"
#include "support/scratch.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

namespace fs = std::filesystem;

void SetTarget(const fs::path& folder) {
    const std::string text = folder.string();
    Jobs().m_PathCut = !StoreName(Jobs().m_Path, text.data(), text.size());
}

// The identity as the connection engine would have read it: the upload chunks by its maxData.
bool ReadIdentity() {
    LinkState& link = Link();
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(Link(), Address::Identity, Address::kSize_Identity, &link.m_LmrId);
}

enum class Line { Unpaced, Paced3M, Paced230k };

std::string Sized(int64_t analyses, int64_t records, int64_t tests) {
    return "sized:" + std::to_string(analyses) + ":" + std::to_string(records) + ":" + std::to_string(tests);
}

// Uploads the recorder `recorder` (an lmr-sim --recorder value) once per iteration; with a
// bridge, lmr-sim hands the replies over as that bridge would.
void Upload(benchmark::State& state, const std::string& recorder, Line line, std::optional<BridgeRun> bridge = {}) {
    std::vector<std::string> args = {"--recorder", recorder};
    if (line != Line::Unpaced) args.push_back("--throttle");
    if (bridge) {
        const std::vector<std::string> more = BridgeArgs(*bridge);
        args.insert(args.end(), more.begin(), more.end());
    }
    if (line == Line::Paced230k) args.insert(args.end(), {"--firmware", "29"});
    SimProcess sim(args);
    const SeenThrough seen(bridge && bridge->seen ? sim.SystemRoot() : std::string());
    if (!OpenLink(sim.DevicePath(), line != Line::Paced230k) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    const fs::path folder = EmptyScratchFolder("upload");
    SetTarget(folder);
    std::optional<EnginePolls> polls;  // through a bridge, as lmr runs
    if (bridge) polls.emplace();
    JobMeter meter(sim);
    for (auto _ : state) {
        meter.Start();
        const int32_t result = LMRSrvUpLoadFdr(DefaultJobContext());
        meter.Stop();
        if (result != 0 || Jobs().m_UpLoadErrCount.load() != 0) {
            state.SkipWithError("the upload did not complete");
            break;
        }
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        state.ResumeTiming();
    }
    const int failedPolls = polls ? polls->Failed() : 0;
    polls.reset();
    CloseLink();
    fs::remove_all(folder);
    if (failedPolls != 0) state.SkipWithError("a poll failed");
    if (!meter.Report(state, line != Line::Unpaced)) return;
    state.counters["files"] = Jobs().m_UpLoadCount.load();
    state.counters["piece"] = CurrentReadPiece(Link().m_LmrId.maxData);
}

void BM_RecorderUpload(benchmark::State& s) {
    Upload(s, Sized(s.range(0), s.range(1), s.range(2)), Line::Unpaced);
}
void BM_RecorderUpload_BuiltIn(benchmark::State& s) { Upload(s, "builtin", Line::Unpaced); }
void BM_RecorderUpload_BuiltIn_3Mbit(benchmark::State& s) { Upload(s, "builtin", Line::Paced3M); }
void BM_RecorderUpload_BuiltIn_230k(benchmark::State& s) { Upload(s, "builtin", Line::Paced230k); }
void BM_RecorderUpload_3Mbit(benchmark::State& s) {
    Upload(s, Sized(s.range(0), s.range(1), s.range(2)), Line::Paced3M);
}
void BM_RecorderUpload_230k(benchmark::State& s) {
    Upload(s, Sized(s.range(0), s.range(1), s.range(2)), Line::Paced230k);
}

BENCHMARK(BM_RecorderUpload_BuiltIn)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderUpload)
    // Analyses alone.
    ->Args({64, 0, 0})
    ->Args({128, 0, 0})
    ->Args({256, 0, 0})
    ->Args({512, 0, 0})
    // Register records alone.
    ->Args({0, 4'500, 0})
    ->Args({0, 9'000, 0})
    ->Args({0, 18'000, 0})
    ->Args({0, 36'000, 0})
    // All three parts, up to the largest recording.
    ->Args({64, 4'500, 1})
    ->Args({128, 9'000, 3})
    ->Args({256, 18'000, 5})
    ->Args({512, 36'000, 10})
    ->ArgNames({"analyses", "records", "ods"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Paced: one upload each.
BENCHMARK(BM_RecorderUpload_BuiltIn_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderUpload_BuiltIn_230k)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderUpload_3Mbit)
    ->Args({64, 4'500, 1})
    ->ArgNames({"analyses", "records", "ods"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The largest recording paced, only when asked for.
void RegisterLargestPaced(const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Args({512, 36'000, 10})
        ->ArgNames({"analyses", "records", "ods"})
        ->MeasureProcessCPUTime()
        ->UseRealTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool kLongRegistered = [] {
    if (std::getenv("LUMERA_BENCH_LONG") == nullptr) return false;
    RegisterLargestPaced("BM_RecorderUpload_3Mbit", BM_RecorderUpload_3Mbit);
    RegisterLargestPaced("BM_RecorderUpload_230k", BM_RecorderUpload_230k);
    return true;
}();

// ---- Through a modelled USB bridge ----

// Paced at 3,000,000 bit/s through each bridge at three latency timers: 16 ms (what the driver
// sets and a user without the rights to change it keeps), 2 and 1 ms; the library seeing the
// bridge and not. The built-in recorder always runs; an eighth of the largest and the largest
// only with LUMERA_BENCH_LONG=1 (at 16 ms in maxData pieces they take about 2 and 18 minutes).
void RegisterBridged(const std::string& recorder, const std::string& label) {
    for (const BridgeRun& bridge : BridgeRuns()) {
        const std::string name = "BM_RecorderUpload_Bridge/" + BridgeLabel(bridge) + "/" + label;
        benchmark::RegisterBenchmark(name.c_str(), [recorder, bridge](benchmark::State& s) {
            Upload(s, recorder, Line::Paced3M, bridge);
        })
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

[[maybe_unused]] const bool kBridgedRegistered = [] {
    RegisterBridged("builtin", "builtin");
    if (std::getenv("LUMERA_BENCH_LONG") != nullptr) {
        RegisterBridged(Sized(64, 4'500, 1), "analyses:64/records:4500/ods:1");
        RegisterBridged(Sized(512, 36'000, 10), "analyses:512/records:36000/ods:10");
    }
    return true;
}();

// ---- The writers alone ----

// The host buffers as an upload leaves them: the largest register recording, an analysis of
// each kind at the largest size, a full ODS test in slot 0.
void FillBuffers() {
    static bool filled = false;
    if (filled) return;
    RecorderBuffers& rec = Recorder();
    const Sim::RegisterRecording reg = Sim::MakeRunUp(kRegMaxRecords, 100, 768'297'600);
    rec.m_RegHdr = reg.header;
    rec.m_RegHdr.signature = kRecorderSignature;
    rec.m_RegSts = reg.status;
    rec.m_RegSts.count = kRegMaxRecords;
    std::memcpy(rec.m_RegBuffer, reg.records.data(), sizeof rec.m_RegBuffer);
    const Sim::OdsTest ods = Sim::MakeOdsTest(1480.0f, kOdsMaxMeds, 768'297'600);
    rec.m_OdsHdr[0] = ods.header;
    rec.m_OdsHdr[0].signature = kRecorderSignature;
    rec.m_OdsHdr[0].count = kOdsMaxMeds;
    std::memcpy(rec.m_OdsBuffer, ods.measurements.data(), sizeof rec.m_OdsBuffer);
    filled = true;
}

// Puts the largest analysis of this kind into m_AnlHdr and m_AnlBuffer.
void LoadAnalysis(char kind) {
    const auto count = static_cast<uint16_t>(kind == kAnlKindOrbit ? kAnlMaxOrbRecords : kAnlMaxSamples);
    const Sim::RecordedAnalysis a = Sim::MakeAnalysis(kind, 1, 1, 0, 1, 1480, count, 768'297'600);
    RecorderBuffers& rec = Recorder();
    rec.m_AnlHdr = a.header;
    std::memcpy(rec.m_AnlBuffer, a.values.data(), a.values.size() * sizeof a.values[0]);
}

// A writer and the analysis kind it needs in the buffers (0: none).
struct WriterCase {
    bool (*write)();
    char analysis = 0;
};

bool WriteTrend() { return LmrWriteTendencia(DefaultJobContext()); }
bool WriteVector() { return LmrWriteVector(DefaultJobContext(), 0); }
bool WriteOds() { return LmrWriteOds(DefaultJobContext(), 0); }
bool WriteAnalysis() { return LmrWriteAnalisis(DefaultJobContext(), 1); }

// Fills the buffers and writes the file once (which also makes an analysis file's folders, as
// the upload would have); returns the file's path, or nothing when the writer failed.
std::optional<fs::path> Prepare(const WriterCase& c) {
    FillBuffers();
    if (c.analysis != 0) LoadAnalysis(c.analysis);
    SetTarget(EmptyScratchFolder("writers"));
    if (!c.write()) return std::nullopt;
    return fs::path(Jobs().m_FileName);  // the name the writer composed
}

void BM_Writer(benchmark::State& state, WriterCase c) {
    const auto file = Prepare(c);
    if (!file) {
        state.SkipWithError("the writer failed");
        return;
    }
    for (auto _ : state) {
        // A new file each time, as in an upload: rewriting one in place would make the file
        // system write the old one out first.
        state.PauseTiming();
        fs::remove(*file);
        state.ResumeTiming();
        if (!c.write()) {
            state.SkipWithError("the writer failed");
            break;
        }
    }
    const auto size = static_cast<int64_t>(fs::file_size(*file));
    state.SetBytesProcessed(size * static_cast<int64_t>(state.iterations()));
    state.counters["file_bytes"] = static_cast<double>(size);
}

// The same number of bytes as the writer's file, written in 64 KiB pieces into the same folder.
void BM_PlainWrite(benchmark::State& state, WriterCase c) {
    const auto file = Prepare(c);
    if (!file) {
        state.SkipWithError("the writer failed");
        return;
    }
    const auto size = static_cast<std::size_t>(fs::file_size(*file));
    std::vector<char> block(64 * 1024, 'x');
    const std::string path = (file->parent_path() / "plain.bin").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(path);
        state.ResumeTiming();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            state.SkipWithError("could not open the plain file");
            break;
        }
        bool ok = true;
        for (std::size_t done = 0; done < size && ok;) {
            const std::size_t n = std::min(block.size(), size - done);
            ok = std::fwrite(block.data(), 1, n, f) == n;
            done += n;
        }
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            state.SkipWithError("the plain write failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(state.iterations()));
    state.counters["file_bytes"] = static_cast<double>(size);
}

// Each writer next to its plain write, so both meet the disk in the same state.
void RegisterWriterPair(const std::string& name, WriterCase c) {
    benchmark::RegisterBenchmark(("BM_Writer/" + name).c_str(), BM_Writer, c)
        ->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_PlainWrite/" + name).c_str(), BM_PlainWrite, c)
        ->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMicrosecond);
}

[[maybe_unused]] const bool kWritersRegistered = [] {
    RegisterWriterPair("trend_36000", {WriteTrend});
    RegisterWriterPair("vector_36000", {WriteVector});
    RegisterWriterPair("spectrum_16384", {WriteAnalysis, 'E'});
    RegisterWriterPair("waveform_16384", {WriteAnalysis, 'F'});
    RegisterWriterPair("orbit_5461", {WriteAnalysis, kAnlKindOrbit});
    RegisterWriterPair("ods_3025", {WriteOds});
    return true;
}();

}  // namespace
}  // namespace Corvane::Lumera::Bench
