// The route jobs against lmr-sim in its own process over the pseudo-terminal, for routes of 5
// to 50 machines of 100 points with four analyses each (500 points and 2,000 analyses up to
// 5,000 points and 20,000 analyses). The download sends the route; the instrument measures it
// (about 7,800 analyses fill its 16 MiB data area); the upload brings it back. Reported:
// transactions, host CPU per transaction (the process CPU time is the host's alone), the
// simulator's CPU, and paced, the time over the wire time of the frames, all as the simulator
// counts them; for the upload's file, the cost of writing the same file through the same writer
// with no instrument in the way. The largest route's paced upload (about 60 s) runs only with
// LUMERA_BENCH_LONG=1 in the environment.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "link/read_piece.h"
#include "lumera/files/output_file.h"
#include "lumera/files/route_file_reader.h"
#include "lumera/files/route_image.h"
#include "readers/route_record_values.h"
#include "route/jobs.h"
#include "service/default_service.h"
#include "support/bridge_run.h"
#include "support/job_meter.h"
#include "support/scratch.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

namespace fs = std::filesystem;

constexpr int kPointsPerMachine = 100, kAnalysesPerPoint = 4;
constexpr int kLargestRoute = 50;  // machines

fs::path Scratch() { return ScratchFolder("route"); }

void SetFile(const fs::path& path) {
    const std::string text = path.string();
    Jobs().m_FileNameCut = !StoreName(Jobs().m_FileName, text.data(), text.size());
}

// The identity as the connection engine would have read it: the jobs cut packets by its maxData.
bool ReadIdentity() {
    LinkState& link = Link();
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(Link(), Address::Identity, Address::kSize_Identity, &link.m_LmrId);
}

fs::path WriteRoute(int machines) {
    const fs::path path = Scratch() / ("route-" + std::to_string(machines) + ".lrf");
    const std::vector<uint8_t> bytes = RouteFileBytes(SampleRoute(machines, kPointsPerMachine, kAnalysesPerPoint));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The upload's output for the largest route, which BM_UploadFileWriting replays.
fs::path LargestUpload() { return Scratch() / "large.lrm"; }

void RouteCounters(benchmark::State& state, int machines) {
    state.counters["points"] = machines * kPointsPerMachine;
    state.counters["analyses"] = machines * kPointsPerMachine * kAnalysesPerPoint;
}

// lmr-sim's arguments: paced or not, and through a bridge.
std::vector<std::string> SimArgs(bool paced, const std::optional<BridgeRun>& bridge) {
    std::vector<std::string> args;
    if (paced) args.push_back("--throttle");
    if (bridge) {
        const std::vector<std::string> more = BridgeArgs(*bridge);
        args.insert(args.end(), more.begin(), more.end());
    }
    return args;
}

void Download(benchmark::State& state, bool paced, std::optional<BridgeRun> bridge = {}) {
    const int machines = static_cast<int>(state.range(0));
    SimProcess sim(SimArgs(paced, bridge));
    const SeenThrough seen(bridge && bridge->seen ? sim.SystemRoot() : std::string());
    if (!OpenLink(sim.DevicePath(), true) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    SetFile(WriteRoute(machines));
    std::optional<EnginePolls> polls;  // through a bridge, as lmr runs
    if (bridge) polls.emplace();
    JobMeter meter(sim);
    for (auto _ : state) {
        meter.Start();
        const int32_t result = LMRSrvDownLoadFromFile(DefaultJobContext());
        meter.Stop();
        if (result != 0) {
            state.SkipWithError("the download did not complete");
            break;
        }
    }
    polls.reset();
    CloseLink();
    if (!meter.Report(state, paced)) return;
    RouteCounters(state, machines);
}

void Upload(benchmark::State& state, bool paced, std::optional<BridgeRun> bridge = {}) {
    const int machines = static_cast<int>(state.range(0));
    SimProcess sim(SimArgs(paced, bridge));
    const SeenThrough seen(bridge && bridge->seen ? sim.SystemRoot() : std::string());
    if (!OpenLink(sim.DevicePath(), true) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    SetFile(WriteRoute(machines));
    if (LMRSrvDownLoadFromFile(DefaultJobContext()) != 0) {
        state.SkipWithError("the download did not complete");
        return;
    }
    const fs::path out = !bridge && machines == kLargestRoute ? LargestUpload() : Scratch() / "upload.lrm";
    SetFile(out);
    std::optional<EnginePolls> polls;  // through a bridge, as lmr runs
    if (bridge) polls.emplace();
    JobMeter meter(sim);  // from here on: the upload's transactions alone
    for (auto _ : state) {
        meter.Start();
        const int32_t result = LMRSrvUpLoadToFile(DefaultJobContext());
        meter.Stop();
        if (result != 0) {
            state.SkipWithError("the upload did not complete");
            break;
        }
    }
    polls.reset();
    CloseLink();
    state.counters["piece"] = CurrentReadPiece(Link().m_LmrId.maxData);
    const auto up = ReadRouteUpload(out.string());
    if (!up) {
        state.SkipWithError("the upload file does not read back");
        return;
    }
    if (!meter.Report(state, paced)) return;
    RouteCounters(state, machines);
    state.counters["analyses_uploaded"] = static_cast<double>(up.value().analyses.size());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

void BM_RouteDownload(benchmark::State& s) { Download(s, false); }
void BM_RouteDownload_3Mbit(benchmark::State& s) { Download(s, true); }
void BM_RouteUpload(benchmark::State& s) { Upload(s, false); }
void BM_RouteUpload_3Mbit(benchmark::State& s) { Upload(s, true); }

BENCHMARK(BM_RouteDownload)
    ->Arg(5)->Arg(10)->Arg(25)->Arg(kLargestRoute)
    ->ArgName("machines")
    ->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
// Paced as a 3,000,000 bit/s wire, as a real instrument's link would be.
BENCHMARK(BM_RouteDownload_3Mbit)
    ->Arg(5)->Arg(kLargestRoute)
    ->ArgName("machines")
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteUpload)
    ->Arg(5)->Arg(10)->Arg(25)->Arg(kLargestRoute)
    ->ArgName("machines")
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteUpload_3Mbit)
    ->Arg(5)
    ->ArgName("machines")
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bool kLongRegistered = [] {
    if (std::getenv("LUMERA_BENCH_LONG") == nullptr) return false;
    benchmark::RegisterBenchmark("BM_RouteUpload_3Mbit", BM_RouteUpload_3Mbit)
        ->Arg(kLargestRoute)
        ->ArgName("machines")
        ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    // The largest route through each modelled bridge at 16, 2 and 1 ms, with the engine's polls:
    // the upload with the library seeing the bridge and not; the download (writes, whose
    // pieces are maxData either way) seen.
    for (const BridgeRun& bridge : BridgeRuns()) {
        const std::string label = BridgeLabel(bridge);
        benchmark::RegisterBenchmark(("BM_RouteUpload_Bridge/" + label).c_str(),
                                     [bridge](benchmark::State& s) { Upload(s, true, bridge); })
            ->Arg(kLargestRoute)
            ->ArgName("machines")
            ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
        if (!bridge.seen) continue;
        benchmark::RegisterBenchmark(("BM_RouteDownload_Bridge/" + label).c_str(),
                                     [bridge](benchmark::State& s) { Download(s, true, bridge); })
            ->Arg(kLargestRoute)
            ->ArgName("machines")
            ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

// The upload's file alone: the same bytes in the same pieces (tables whole, then per analysis
// its record, its count and its values) through the upload's writer into the same folder.
void BM_UploadFileWriting(benchmark::State& state) {
    const auto up = ReadRouteUpload(LargestUpload().string());
    if (!up) {
        state.SkipWithError("run BM_RouteUpload first: it leaves the upload file to replay");
        return;
    }
    const RouteUploadData& d = up.value();
    const std::string path = (Scratch() / "replay.lrm").string();
    // The values as the instrument sent them, 3 bytes each.
    std::vector<std::vector<uint8_t>> values;
    for (const auto& a : d.analyses) {
        auto& bytes = values.emplace_back();
        for (const int32_t v : a.values) {
            bytes.push_back(static_cast<uint8_t>(v >> 16));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
            bytes.push_back(static_cast<uint8_t>(v));
        }
    }
    // The records as the upload holds them, packed before the timing starts.
    const auto routes = PackedAll(d.tables.routes);
    const auto machines = PackedAll(d.tables.machines);
    const auto points = PackedAll(d.tables.points);
    std::vector<strRegistroAnalisis> analyses;
    for (const auto& a : d.analyses) analyses.push_back(Packed(a.record));
    auto table = [](OutputFile& f, const auto& records) {
        return f.Put(static_cast<int32_t>(records.size())) &&
               f.Write(records.data(), records.size() * sizeof(records[0]));
    };
    for (auto _ : state) {
        OutputFile f;
        bool ok =
            f.OpenNamed(path.c_str(), OutputFile::Mode::Write, OutputFile::Unfinished::Remove) &&
            f.Write("ArchivoLRM", 10) && table(f, routes) && table(f, machines) &&
            table(f, points) && f.Put(static_cast<int32_t>(d.analyses.size()));
        for (std::size_t i = 0; ok && i < d.analyses.size(); ++i) {
            const strRegistroAnalisis& a = analyses[i];
            ok = f.Put(a) && f.Put(int32_t{a.count}) && f.Write(values[i].data(), values[i].size());
        }
        ok = ok && f.Put(d.espNotUploaded) && f.Put(d.fdoNotUploaded) && f.Put(d.pointsNotMeasured) && f.Close();
        if (!ok) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    const auto size = static_cast<int64_t>(fs::file_size(path));
    state.SetBytesProcessed(size * static_cast<int64_t>(state.iterations()));
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    fs::remove(path);
}

BENCHMARK(BM_UploadFileWriting)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Corvane::Lumera::Bench
