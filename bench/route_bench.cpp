// The route jobs against lmr-sim in its own process over the pseudo-terminal, for a large route:
// 5,000 points on 50 machines with four analyses each, 20,000 analyses in all. The download
// sends it; the instrument measures it (about 7,800 analyses fill its 16 MiB data area); the
// upload brings it back. Reported: transactions per second, host CPU per transaction (the
// process CPU time is the host's alone), and, for the upload's file, the cost of writing the
// same file through the same writer with no instrument in the way.
#include <benchmark/benchmark.h>

#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/route_file_reader.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "route/jobs.h"
#include "route/packets.h"
#include "route/route_image.h"
#include "route/upload_file.h"
#include "service/job_state.h"
#include "support/sim_process.h"

namespace Corvane::Lumera::Bench {
namespace {

namespace fs = std::filesystem;

constexpr int kMachines = 50, kPointsPerMachine = 100, kAnalysesPerPoint = 4;

fs::path Scratch() {
    const fs::path folder = fs::temp_directory_path() / "lumera-bench-route";
    fs::create_directories(folder);
    return folder;
}

void SetFile(const fs::path& path) {
    const std::string text = path.string();
    Jobs().m_FileNameCut = !StoreName(Jobs().m_FileName, text.data(), text.size());
}

// The identity as the connection engine would have read it: the jobs cut packets by its maxData.
bool ReadIdentity() {
    LinkState& link = Link();
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(Address::Identity, Address::kSize_Identity, &link.m_LmrId);
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

fs::path WriteLargeRoute() {
    const fs::path path = Scratch() / "large.lrf";
    const std::vector<uint8_t> bytes = RouteFileBytes(SampleRoute(kMachines, kPointsPerMachine, kAnalysesPerPoint));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

int64_t Packets(int64_t bytes) { return LMRSrvGetCantidadDePaquetes(static_cast<int32_t>(bytes), 502); }

// The download's transactions: the two marks, the clock and every table packet.
int64_t DownloadTransactions() {
    const int64_t points = int64_t{kMachines} * kPointsPerMachine;
    return 3 + Packets(30) + Packets(30 * kMachines) + Packets(78 * points) + Packets(26 * points * kAnalysesPerPoint);
}

// The upload's transactions, from the file it wrote: the header, the table packets and the
// value packets of every uploaded analysis (the clock read is not counted).
int64_t UploadTransactions(const RouteUploadData& up, int64_t analyses) {
    int64_t n = 1 + Packets(30 * static_cast<int64_t>(up.tables.routes.size())) +
                Packets(30 * static_cast<int64_t>(up.tables.machines.size())) +
                Packets(78 * static_cast<int64_t>(up.tables.points.size())) + Packets(26 * analyses);
    for (const auto& a : up.analyses) n += Packets(3 * int64_t{a.record.count});
    return n;
}

void Report(benchmark::State& state, int64_t transactions, double cpuSeconds) {
    const double total = static_cast<double>(transactions) * static_cast<double>(state.iterations());
    state.counters["transactions"] = static_cast<double>(transactions);
    state.counters["transactions/s"] = benchmark::Counter(total, benchmark::Counter::kIsRate);
    state.counters["cpu_us/transaction"] = cpuSeconds * 1e6 / total;
}

void Download(benchmark::State& state, bool throttle) {
    SimProcess sim(throttle ? std::vector<std::string>{"--throttle"} : std::vector<std::string>{});
    if (!OpenLink(sim.DevicePath(), throttle) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    SetFile(WriteLargeRoute());
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        if (LMRSrvDownLoadFromFile() != 0) {
            state.SkipWithError("the download did not complete");
            break;
        }
    }
    Report(state, DownloadTransactions(), ProcessCpuSeconds() - cpu);
    CloseLink();
}

void BM_RouteDownload(benchmark::State& s) { Download(s, false); }
void BM_RouteDownload_3Mbit(benchmark::State& s) { Download(s, true); }

BENCHMARK(BM_RouteDownload)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
// Paced as a 3,000,000 bit/s wire, as a real instrument's link would be.
BENCHMARK(BM_RouteDownload_3Mbit)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RouteUpload(benchmark::State& state) {
    SimProcess sim;
    if (!OpenLink(sim.DevicePath(), false) || !ReadIdentity()) {
        state.SkipWithError("could not open the link to lmr-sim");
        return;
    }
    SetFile(WriteLargeRoute());
    if (LMRSrvDownLoadFromFile() != 0) {
        state.SkipWithError("the download did not complete");
        return;
    }
    const fs::path out = Scratch() / "large.lrm";
    SetFile(out);
    const double cpu = ProcessCpuSeconds();
    for (auto _ : state) {
        if (LMRSrvUpLoadToFile() != 0) {
            state.SkipWithError("the upload did not complete");
            break;
        }
    }
    const double spent = ProcessCpuSeconds() - cpu;
    CloseLink();
    const auto up = ReadRouteUpload(out.string());
    if (!up) {
        state.SkipWithError("the upload file does not read back");
        return;
    }
    Report(state, UploadTransactions(up.value(), int64_t{kMachines} * kPointsPerMachine * kAnalysesPerPoint), spent);
    state.counters["analyses_uploaded"] = static_cast<double>(up.value().analyses.size());
    state.counters["file_MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(fs::file_size(out)) * static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_RouteUpload)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The upload's file alone: the same bytes in the same pieces (tables whole, then per analysis
// its record, its count and its values) through the upload's writer into the same folder.
void BM_UploadFileWriting(benchmark::State& state) {
    const fs::path source = Scratch() / "large.lrm";
    const auto up = ReadRouteUpload(source.string());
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
    auto table = [](UploadFile& f, const auto& records) {
        return f.Put(static_cast<int32_t>(records.size())) &&
               f.Write(records.data(), records.size() * sizeof(records[0]));
    };
    for (auto _ : state) {
        UploadFile f;
        bool ok = f.Create(path.c_str()) && f.Write("ArchivoLRM", 10) && table(f, d.tables.routes) &&
                  table(f, d.tables.machines) && table(f, d.tables.points) &&
                  f.Put(static_cast<int32_t>(d.analyses.size()));
        for (std::size_t i = 0; ok && i < d.analyses.size(); ++i) {
            const strRegistroAnalisis& a = d.analyses[i].record;
            ok = f.Put(a) && f.Put(int32_t{a.count}) && f.Write(values[i].data(), values[i].size());
        }
        ok = ok && f.Put(d.espNotUploaded) && f.Put(d.fdoNotUploaded) && f.Put(d.pointsNotMeasured) && f.Finish();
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
