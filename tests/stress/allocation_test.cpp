// No allocation per transaction, none during a recorder upload, and route jobs whose allocations
// do not grow with the route: counted through the test program's own operator new
// (allocation_counter.h) in windows opened on the thread doing the work. Allocations made by the
// C library itself (a FILE, a directory stream) do not pass through operator new and are not
// counted. In a sanitizer build the paths run and the counts are not asserted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "core/job_state.h"
#include "link/connection.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "lumera/files/route_image.h"
#include "platform/ftdi.h"
#include "recorder/jobs.h"
#include "recorder_scenarios.h"
#include "route/jobs.h"
#include "service/default_service.h"
#include "simulator.h"
#include "stress/allocation_counter.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace Corvane::Lumera::Testing {
namespace {

using Service::EResult;
using Service::LMRService;

// Asserts a count only where the build counts.
#define EXPECT_ALLOCATIONS(count, expected)                                           \
    do {                                                                              \
        const int64_t counted_ = (count);                                             \
        if (kAllocationsCounted) {                                                    \
            EXPECT_EQ(counted_, expected);                                            \
        } else {                                                                      \
            std::printf("sanitizer build: %lld allocations not checked\n",            \
                        static_cast<long long>(counted_));                            \
        }                                                                             \
    } while (0)

int32_t Code(EResult r) { return static_cast<int32_t>(r); }

void StoreHostName(char (&buffer)[kNameCapacity], const std::string& name) {
    ASSERT_TRUE(StoreName(buffer, name.data(), name.size()));
}

int Files(const std::filesystem::path& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// The link opened as the connection engine opens it, and the identity read, without
// the service's threads: the job bodies run on the test's thread.
class LinkByHand : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        FtSetDevicePath(sim.DevicePath());
        ASSERT_TRUE(LinkOpen(Link()));
        SlaveID id;
        ASSERT_TRUE(RWCRead(Link(), Address::Identity, sizeof id, &id));
        std::lock_guard lock(Link().m_LmrLock);
        Link().m_LmrId = id;
    }
    void TearDown() override {
        LinkClose(Link());
        sim.Stop();
    }

    Sim::Simulator sim;
    TempDir dir;
};

TEST_F(LinkByHand, TheCounterSeesTheLibrarysAllocations) {
    // Opening a device allocates its handle inside the library: the window must see it.
    AllocationWindow window;
    FT_HANDLE h = nullptr;
    const FT_STATUS status = FT_Open(0, &h);
    const int64_t counted = window.Close();
    EXPECT_NE(status, FT_OK);  // the device is taken by the fixture's handle
    if (kAllocationsCounted) {
        EXPECT_GT(counted, 0);
    }
}

TEST_F(LinkByHand, TransactionsAllocateNothingWithTracingOffOrOn) {
    constexpr int kRounds = 200;
    std::vector<uint8_t> out(kMaxRun), in(kMaxRun);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const bool tracing : {false, true}) {
        SCOPED_TRACE(tracing ? "tracing" : "not tracing");
        if (tracing) {
            ASSERT_TRUE(LMRService::StartTrace(dir / "link.trace"));
        }
        // Failed transactions as well: a reply with a bad checksum, one with another address.
        sim.InjectFaultWhen(Sim::Fault::BadChecksum, [](const Sim::Transaction& t) { return t.direccion == 40; });
        sim.InjectFaultWhen(Sim::Fault::WrongAddress, [](const Sim::Transaction& t) { return t.direccion == 10; });

        int succeeded = 0, failed = 0;
        AllocationWindow window;
        for (int i = 0; i < kRounds; ++i) {
            SlaveID id;
            strBatSts battery;
            uint32_t clock = 0;
            const uint32_t area = Address::AnalysisTable + static_cast<uint32_t>(i) * kMaxRun;
            for (const bool ok :
                 {RWCRead(Link(), Address::Identity, sizeof id, &id),
                  RWCRead(Link(), Address::Battery, sizeof battery, &battery),
                  RWCRead(Link(), Address::Clock, sizeof clock, &clock),
                  RWCWrite(Link(), area, static_cast<uint16_t>(kMaxRun), out.data()),
                  RWCRead(Link(), area, static_cast<uint16_t>(kMaxRun), in.data()),
                  RWCWrite(Link(), Address::StartMark, Address::kSize_Mark, out.data())}) {
                (ok ? succeeded : failed)++;
            }
            // Refused before anything is sent.
            if (RWCRead(Link(), area, static_cast<uint16_t>(kMaxRun + 1), in.data())) ++succeeded;
        }
        const int64_t counted = window.Close();
        EXPECT_EQ(failed, 2);
        EXPECT_EQ(succeeded, kRounds * 6 - 2);
        EXPECT_EQ(in, out);
        EXPECT_ALLOCATIONS(counted, 0);
        if (tracing) {
            ASSERT_TRUE(LMRService::StopTrace());
            int lines = 0;
            std::ifstream trace(dir / "link.trace");
            for (std::string line; std::getline(trace, line);) ++lines;
            EXPECT_EQ(lines, kRounds * 7);
        }
    }
}

TEST_F(LinkByHand, ARecorderUploadAllocatesNothing) {
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    // Handlers that count without allocating; raising an event must not allocate either.
    std::atomic<int> analyses{0}, progress{0}, ods{0};
    int tag = 0;
    LMRService::add_OnULFdrAnalisisInit(LMRService::IndexHandler(tag, [&](int32_t, int32_t) { ++analyses; }));
    LMRService::add_OnULFdrProgress(LMRService::ValueHandler(tag, [&](int32_t) { ++progress; }));
    LMRService::add_OnULFdrOdsInit(LMRService::IndexHandler(tag, [&](int32_t, int32_t) { ++ods; }));

    struct Case {
        const char* name;
        int64_t clockOffset;  // a clock off by more than a day takes the replacement date path
    };
    for (const Case c : {Case{"clock right", 0}, Case{"clock off", 3 * 86'400}}) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path folder = dir.path() / (c.clockOffset == 0 ? "right" : "off");
        std::filesystem::create_directory(folder);
        StoreHostName(Jobs().m_Path, folder.string());
        Jobs().m_PathCut = false;
        sim.SetClockOffset(c.clockOffset);
        analyses = progress = ods = 0;

        AllocationWindow window;
        const int32_t result = LMRSrvUpLoadFdr(DefaultJobContext());
        const int64_t counted = window.Close();

        EXPECT_EQ(result, Code(EResult::OK));
        EXPECT_EQ(Jobs().m_UpLoadErrCount.load(), 0);
        EXPECT_EQ(Files(folder), Jobs().m_UpLoadCount.load());
        EXPECT_GT(analyses.load(), 0);
        EXPECT_GT(ods.load(), 0);
        EXPECT_GT(progress.load(), 10);
        EXPECT_ALLOCATIONS(counted, 0);
    }
    LMRService::remove_OnULFdrAnalisisInit(LMRService::IndexHandler(tag, [](int32_t, int32_t) {}));
    LMRService::remove_OnULFdrProgress(LMRService::ValueHandler(tag, [](int32_t) {}));
    LMRService::remove_OnULFdrOdsInit(LMRService::IndexHandler(tag, [](int32_t, int32_t) {}));
}

// The route jobs hold their table buffers for the run; how many they take does not depend on
// how many transactions the route needs.
TEST_F(LinkByHand, RouteJobAllocationsDoNotGrowWithTheRoute) {
    struct Run {
        int64_t download = 0;
        int64_t upload = 0;
    };
    auto run = [&](const std::string& name, const RouteFileData& route) {
        Run counts;
        const std::string file = dir / (name + ".lrf");
        const std::vector<uint8_t> bytes = RouteFileBytes(route);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        StoreHostName(Jobs().m_FileName, file);
        Jobs().m_FileNameCut = false;
        {
            AllocationWindow window;
            EXPECT_EQ(LMRSrvDownLoadFromFile(DefaultJobContext()), Code(EResult::OK)) << name;
            counts.download = window.Close();
        }
        StoreHostName(Jobs().m_FileName, dir / (name + ".lrm"));
        {
            AllocationWindow window;
            EXPECT_EQ(LMRSrvUpLoadToFile(DefaultJobContext()), Code(EResult::OK)) << name;
            counts.upload = window.Close();
        }
        return counts;
    };
    run("warm-up", SampleRoute(1, 1, 2));
    const Run small = run("small", SampleRoute(1, 1, 2));   // 1 point, 2 analyses
    const Run large = run("large", SampleRoute(3, 8, 6));   // 24 points, 144 analyses
    EXPECT_ALLOCATIONS(large.download, small.download);
    EXPECT_ALLOCATIONS(large.upload, small.upload);
    std::printf("allocations: download %lld, route upload %lld\n", static_cast<long long>(small.download),
                static_cast<long long>(small.upload));
}

// Through the facade: the job thread from the upload's first analysis to its finish event, and
// the connection thread for its whole watch (battery and clock polls), counted on those threads
// by handlers that open the window there.
TEST(ServiceThreads, NoAllocationOnTheJobAndConnectionThreads) {
    Sim::Simulator sim;
    sim.Start();
    FtSetDevicePath(sim.DevicePath());
    Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    TempDir dir;
    ResetCountedAllocations();

    std::atomic<int> connected{0}, disconnected{0}, finished{0};
    std::atomic<int64_t> atFinish{-1};
    int tag = 0;
    LMRService::add_OnConnected(LMRService::EventHandler(tag, [&] {
        CountAllocationsOnThisThread(true);
        ++connected;
    }));
    LMRService::add_OnDisconnected(LMRService::EventHandler(tag, [&] {
        CountAllocationsOnThisThread(false);
        ++disconnected;
    }));
    LMRService::add_OnULFdrAnalisisInit(LMRService::IndexHandler(tag, [](int32_t, int32_t) {
        CountAllocationsOnThisThread(true);
    }));
    LMRService::add_OnULFdrFinish(LMRService::EventHandler(tag, [&] {
        CountAllocationsOnThisThread(false);
        atFinish = CountedAllocations();
        ++finished;
    }));

    LMRService::Init();
    ASSERT_TRUE(WaitUntil([&] { return connected.load() == 1; }));
    ASSERT_TRUE(LMRService::UpLoadFdrInit(dir.path().string()));
    ASSERT_TRUE(WaitUntil([&] { return finished.load() == 1; }));
    EXPECT_EQ(LMRService::UpLoadFdrResultado(), EResult::OK);
    EXPECT_GT(LMRService::UpLoadFdrCount(), 0);
    // A few more polls, then the instrument goes and the connection thread's window closes.
    ASSERT_TRUE(sim.WaitForTransactions(sim.TransactionCount() + 4, kDeadline));
    sim.Unplug();
    ASSERT_TRUE(WaitUntil([&] { return disconnected.load() == 1; }));

    EXPECT_ALLOCATIONS(atFinish.load(), 0);
    EXPECT_ALLOCATIONS(CountedAllocations(), 0);

    LMRService::remove_OnConnected(LMRService::EventHandler(tag, [] {}));
    LMRService::remove_OnDisconnected(LMRService::EventHandler(tag, [] {}));
    LMRService::remove_OnULFdrAnalisisInit(LMRService::IndexHandler(tag, [](int32_t, int32_t) {}));
    LMRService::remove_OnULFdrFinish(LMRService::EventHandler(tag, [] {}));
    LMRService::End();
    EXPECT_TRUE(LMRService::WaitEnded(20'000));
    sim.Stop();
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
