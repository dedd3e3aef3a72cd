// The recorder upload against lmr-sim in its own process over the pseudo-terminal, for
// recordings from an eighth of the largest up to the largest (512 analyses that fill the host's
// analysis buffer, 36,000 register records, ten full ODS tests): time, host CPU (the process
// CPU time is the host's alone) and the bytes carried. Then the trend and vector writers alone
// against a plain sequential write of the same number of bytes into the same folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/writers.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "recorder/buffers.h"
#include "recorder/jobs.h"
#include "recorder_scenarios.h"
#include "service/job_state.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

namespace fs = std::filesystem;

// A scratch folder next to the benchmark's working directory, emptied on each use.
fs::path Scratch(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("lumera-bench-" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void SetTarget(const fs::path& folder) {
    const std::string text = folder.string();
    Jobs().m_PathCut = !StoreName(Jobs().m_Path, text.data(), text.size());
}

// The identity as the connection engine would have read it: the upload chunks by its maxData.
bool ReadIdentity() {
    LinkState& link = Link();
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(Address::Identity, Address::kSize_Identity, &link.m_LmrId);
}

// Bytes the upload reads for a recording of this size (descriptive records left out).
double RecordingBytes(int analyses, int records, int tests) {
    double bytes = 0;
    for (int k = 0; k < analyses; ++k) bytes += 39 + (k % 3 == 2 ? 9.0 * kAnlMaxOrbRecords : 3.0 * kAnlMaxSamples);
    return bytes + 94.0 * records + 11.0 * kOdsMaxMeds * tests;
}

void Upload(benchmark::State& state, bool throttle) {
    const int analyses = static_cast<int>(state.range(0));
    const int records = static_cast<int>(state.range(1));
    const int tests = static_cast<int>(state.range(2));
    std::vector<std::string> args = {"--recorder", "sized:" + std::to_string(analyses) + ":" +
                                                       std::to_string(records) + ":" + std::to_string(tests)};
    if (throttle) args.push_back("--throttle");
    SimProcess sim(args);
    if (!OpenLink(sim.DevicePath(), throttle) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    const fs::path folder = Scratch("upload");
    SetTarget(folder);
    for (auto _ : state) {
        const int32_t result = LMRSrvUpLoadFdr();
        if (result != 0 || Jobs().m_UpLoadErrCount.load() != 0) {
            state.SkipWithError("the upload did not complete");
            break;
        }
        state.PauseTiming();
        fs::remove_all(folder);
        fs::create_directories(folder);
        state.ResumeTiming();
    }
    CloseLink();
    fs::remove_all(folder);
    const double bytes = RecordingBytes(analyses, records, tests);
    state.SetBytesProcessed(static_cast<int64_t>(bytes * static_cast<double>(state.iterations())));
    state.counters["files"] = Jobs().m_UpLoadCount.load();
    state.counters["MB"] = bytes / 1e6;
}

void BM_RecorderUpload(benchmark::State& s) { Upload(s, false); }
void BM_RecorderUpload_3Mbit(benchmark::State& s) { Upload(s, true); }

BENCHMARK(BM_RecorderUpload)
    ->Args({64, 4'500, 1})
    ->Args({128, 9'000, 3})
    ->Args({256, 18'000, 5})
    ->Args({512, 36'000, 10})
    ->ArgNames({"analyses", "records", "ods"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Paced as a 3,000,000 bit/s wire: what a real instrument's link would give (about 100 s for
// the largest recording, so only the smaller sizes).
BENCHMARK(BM_RecorderUpload_3Mbit)
    ->Args({64, 4'500, 1})
    ->ArgNames({"analyses", "records", "ods"})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The largest register recording in the host buffers, as an upload leaves it.
void FillRegister() {
    static bool filled = false;
    if (filled) return;
    const Sim::RegisterRecording reg = Sim::MakeRunUp(kRegMaxRecords, 100, 768'297'600);
    RecorderBuffers& rec = Recorder();
    rec.m_RegHdr = reg.header;
    rec.m_RegHdr.signature = kRecorderSignature;
    rec.m_RegSts = reg.status;
    rec.m_RegSts.count = kRegMaxRecords;
    std::memcpy(rec.m_RegBuffer, reg.records.data(), sizeof rec.m_RegBuffer);
    filled = true;
}

void Writer(benchmark::State& state, bool (*write)(), const char* file) {
    FillRegister();
    const fs::path folder = Scratch("writers");
    SetTarget(folder);
    for (auto _ : state) {
        if (!write()) {
            state.SkipWithError("the writer failed");
            break;
        }
    }
    const auto size = static_cast<int64_t>(fs::file_size(folder / file));
    state.SetBytesProcessed(size * static_cast<int64_t>(state.iterations()));
    state.counters["file_bytes"] = static_cast<double>(size);
    fs::remove_all(folder);
}

bool WriteTrend() { return LmrWriteTendencia(); }
bool WriteVector() { return LmrWriteVector(0); }

void BM_TrendWriter(benchmark::State& s) { Writer(s, WriteTrend, "Trend.DSF"); }
void BM_VectorWriter(benchmark::State& s) { Writer(s, WriteVector, "Bode1.DSF"); }

// The same number of bytes as the writer's file, written in 64 KiB pieces into the same folder.
void BM_PlainWrite(benchmark::State& state, bool (*write)(), const char* file) {
    FillRegister();
    const fs::path folder = Scratch("writers");
    SetTarget(folder);
    write();
    const auto size = static_cast<std::size_t>(fs::file_size(folder / file));
    std::vector<char> block(64 * 1024, 'x');
    const std::string path = (folder / "plain.bin").string();
    for (auto _ : state) {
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
    fs::remove_all(folder);
}

BENCHMARK(BM_TrendWriter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainWrite, trend_size, WriteTrend, "Trend.DSF")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorWriter)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainWrite, vector_size, WriteVector, "Bode1.DSF")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane::Lumera::Bench
