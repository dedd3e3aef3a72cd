// The route file as the route download reads it, against the simulator over a pseudo-terminal
// with the link opened by hand. Each input is a route file (written to a temporary file named
// in m_FileName) and the conditions of the run (route_case.h): the instrument's packet length,
// a cancel from the host at some progress event, a link fault at some transaction. The job body
// runs on the fuzzer's thread, as the job thread would run it. The fuzzer checks, against a
// second reading of the file format (route_model.h):
//
//   - the result;
//   - every write the instrument saw, in order, with its address and data (the clock within a
//     few seconds of the host's time), and nothing else;
//   - every progress value raised;
//   - that huge counts are refused quickly, without large allocations (the run's time and
//     memory limits catch the rest).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "fuzz_check.h"
#include "link/link_state.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "platform/ftdi.h"
#include "route/jobs.h"
#include "route_model.h"
#include "service/default_service.h"
#include "simulator.h"

namespace Corvane::Lumera::Fuzz {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kLinkTimeoutMs = 500;
constexpr int64_t kClockSlack = 5;  // seconds

// The simulator, the link to it, the route file's path and the progress the host saw, for the
// life of the process.
class Bench {
public:
    Bench() {
        m_Sim.Start();
        OpenLink();
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        m_File = (base / ("lumera-fuzz-route-" + std::to_string(::getpid()) + ".LRF")).string();
        Require(StoreName(Jobs().m_FileName, m_File.c_str(), m_File.size()), "file name too long");
        Jobs().m_FileNameCut = false;
        Service::LMRService::add_OnDLProgress(Service::LMRService::ValueHandler(*this, [this](int32_t v) {
            m_Progress.push_back(v);
            if (m_CancelAt != 0 && m_Progress.size() == m_CancelAt) Jobs().m_LmrDLCancel = true;
        }));
    }
    ~Bench() {
        CloseLink();
        std::remove(m_File.c_str());
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    void OpenLink() {
        FtSetDevicePath(m_Sim.DevicePath());
        std::lock_guard lock(Link().m_LmrLock);
        FT_HANDLE h = nullptr;
        Require(FT_Open(0, &h) == FT_OK, "FT_Open");
        Require(FT_SetBaudRate(h, 230400) == FT_OK, "FT_SetBaudRate");
        Require(FT_SetTimeouts(h, kLinkTimeoutMs, kLinkTimeoutMs) == FT_OK, "FT_SetTimeouts");
        Link().m_LmrHandle = h;
    }
    void CloseLink() {
        std::lock_guard lock(Link().m_LmrLock);
        if (Link().m_LmrHandle != nullptr) FT_Close(Link().m_LmrHandle);
        Link().m_LmrHandle = nullptr;
    }

    Sim::Simulator& Sim() { return m_Sim; }
    const std::string& File() const { return m_File; }
    std::vector<int32_t>& Progress() { return m_Progress; }
    void CancelAt(std::size_t event) { m_CancelAt = event; }

private:
    Sim::Simulator m_Sim;
    std::string m_File;
    std::vector<int32_t> m_Progress;
    std::size_t m_CancelAt = 0;
};

Bench& TheBench() {
    static Bench bench;
    return bench;
}

Sim::Fault SimFault(LinkFault f) {
    switch (f) {
        case LinkFault::BadChecksum: return Sim::Fault::BadChecksum;
        case LinkFault::WrongCommand: return Sim::Fault::WrongCommand;
        case LinkFault::WrongAddress: return Sim::Fault::WrongAddress;
        case LinkFault::WrongCount: return Sim::Fault::WrongCount;
    }
    return Sim::Fault::BadChecksum;
}

void WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "cannot create %s", path.c_str());
    Require(size == 0 || std::fwrite(data, 1, size, f) == size, "cannot write %s", path.c_str());
    Require(std::fclose(f) == 0, "cannot close %s", path.c_str());
}

void RunCase(const RouteCase& c) {
    Bench& bench = TheBench();
    Sim::Simulator& sim = bench.Sim();
    WriteFile(bench.File(), c.file, c.fileSize);

    // The packet length: the instrument takes runs of up to maxData, the host uses the same.
    if (c.maxData >= 1 && c.maxData <= 502) {
        SlaveID id = sim.Identity();
        id.maxData = c.maxData;
        sim.SetIdentity(id);
    }
    {
        std::lock_guard lock(Link().m_LmrLock);
        Link().m_LmrId.maxData = c.maxData;
    }
    sim.ClearLog();
    sim.ClearFaults();
    if (c.faultAt != 0) sim.InjectFault(SimFault(c.fault), std::size_t{c.faultAt} - 1);
    bench.Progress().clear();
    bench.CancelAt(c.cancel == kCancelAtStart ? 0 : c.cancel);
    Jobs().m_LmrDLCancel = c.cancel == kCancelAtStart;

    const uint32_t before = InstrumentNow();
    const int32_t result = LMRSrvDownLoadFromFile(DefaultJobContext());
    const uint32_t after = InstrumentNow();
    std::remove(bench.File().c_str());
    const std::vector<Sim::Transaction> log = sim.Log();

    const DownloadExpectation e = ModelDownload(c);
    Require(result == e.result, "the download returned %d, the file makes %d", result, e.result);
    Require(log.size() == e.writes.size(), "the instrument saw %zu transactions, the file makes %zu",
            log.size(), e.writes.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Sim::Transaction& t = log[i];
        const ExpectedWrite& w = e.writes[i];
        Require(t.comando == 1 && t.direccion == w.address, "transaction %zu: %s at 0x%08x, expected a write at 0x%08x",
                i, t.comando == 1 ? "a write" : "a read", t.direccion, w.address);
        if (w.address == kClockAddress) {
            uint32_t clock = 0;
            Require(t.datos.size() == 4, "the clock write carries %zu bytes", t.datos.size());
            std::memcpy(&clock, t.datos.data(), 4);
            Require(int64_t{clock} >= int64_t{before} - kClockSlack && int64_t{clock} <= int64_t{after} + kClockSlack,
                    "the clock written is %u, the host's time %u", clock, before);
        } else {
            Require(t.datos == w.data, "transaction %zu at 0x%08x: %zu bytes of other data than the file's %zu",
                    i, w.address, t.datos.size(), w.data.size());
        }
    }
    Require(bench.Progress() == e.progress, "%zu progress values, %zu expected (or other values)",
            bench.Progress().size(), e.progress.size());

    // A failed transaction may leave the link out of step: reopen it, as the connection engine
    // would.
    if (result == 2) {
        bench.CloseLink();
        bench.OpenLink();
    }
    Jobs().m_LmrDLCancel = false;
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera::Fuzz;
    RunCase(DecodeRouteCase(data, size));
    return 0;
}
