// Faults at every transaction of the route download and the route upload, at a packet length of
// 64 so that every table takes one packet or more. A download that fails sends nothing more and
// completes no download on the instrument (except when the instrument took the end mark and only
// its acknowledgement went wrong, still ComErr); an upload that fails leaves no file, and one that
// fails before it creates the file leaves the file already at that path as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "route/route_fixture.h"
#include "stress/fault_matrix.h"

namespace Corvane::Lumera::Testing {
namespace {

constexpr int16_t kPacket = 64;

class RouteFaults : public FaultMatrixTest {
protected:
    void ConnectAt(int16_t maxData) {
        SlaveID id = sim.Identity();
        id.maxData = maxData;
        sim.SetIdentity(id);
        Connect();
    }

    // Requests a route job (retried while the previous one hands back the idle token), waits for
    // its finish event and checks that it came once.
    EResult RunJob(const std::function<bool()>& request, const char* finish, const char* progress,
                   const std::function<EResult()>& result) {
        const int finished = events.Count(finish);
        EXPECT_EQ(finished, finishes_) << "a finish event too many";
        progressBefore_ = events.Count(progress);
        EXPECT_TRUE(WaitUntil(request)) << "the job engine refused the job";
        EXPECT_TRUE(WaitFinish(finish, finished + 1)) << "the job did not finish";
        ++finishes_;
        return result();
    }
    std::size_t ProgressSince(const char* progress) const {
        return static_cast<std::size_t>(events.Count(progress) - progressBefore_);
    }

    std::vector<int> Counters() const {
        return {LMRService::UpLoadPntCantidad(), LMRService::UpLoadPntNoMedidos(),
                LMRService::UpLoadEspCantidad(), LMRService::UpLoadEspNoMedidos(),
                LMRService::UpLoadFdoCantidad(), LMRService::UpLoadFdoNoMedidos()};
    }

    int finishes_ = 0;
    int progressBefore_ = 0;
};

// 1 route, 2 machines, 3 points, 4 analyses: the start mark, the clock, two analysis packets,
// four point packets, one machine packet, one route packet, the end mark.
class DownloadFaults : public RouteFaults {
protected:
    void RunDownloadMatrix(const std::vector<Fault>& faults,
                           const std::function<std::vector<std::size_t>(std::size_t)>& indices, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        ConnectAt(kPacket);
        const std::string path = dir / "route.lrf";
        const std::vector<uint8_t> bytes = RouteFileBytes(PatternRoute(1, 2, 3, 4));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

        Job job;
        job.traffic = {IsRouteTraffic, false};
        job.run = [this, path] {
            completedBefore_ = sim.route().DownloadsCompleted();
            return RunJob([&] { return LMRService::DownLoadFromFile(path); }, "OnDLFinish", "OnDLProgress",
                          [] { return LMRService::DownLoadResultado(); });
        };
        job.check = [this](Fault fault, std::size_t k) {
            // One progress figure for every write that succeeded.
            EXPECT_EQ(ProgressSince("OnDLProgress"), k);
            // No end mark reached the instrument, unless it was the failed write and the
            // instrument took it.
            const bool endMarkTaken = k == count_ - 1 && Sim::AppliesRequest(fault);
            EXPECT_EQ(sim.route().DownloadsCompleted() - completedBefore_, endMarkTaken ? 1 : 0);
        };

        count_ = CountTransactions(job, EResult::OK);
        EXPECT_EQ(count_, 11u);
        EXPECT_EQ(sim.route().DownloadsCompleted(), 1);
        RunMatrix(job, faults, count_, indices, EResult::ComErr);
        ASSERT_TRUE(WaitUntil([] { return LMRService::Conectado(); }));
        EXPECT_EQ(job.run(), EResult::OK) << "after the faults";
        EXPECT_EQ(sim.route().DownloadsCompleted() - completedBefore_, 1);
        EXPECT_EQ(events.Count("OnDLFinish"), finishes_);
        Report(std::string("route download, ") + what, start);
    }

    std::size_t count_ = 0;
    int completedBefore_ = 0;
};

TEST_F(DownloadFaults, ImmediateFaultsAtEveryTransaction) {
    RunDownloadMatrix(kImmediateFaults, Every, "immediate faults at every transaction");
}

TEST_F(DownloadFaults, TimeoutFaultsAtASpread) {
    RunDownloadMatrix(kTimedFaults, Spread, "timeout faults at a spread");
}

// 1 route, 2 machines, 4 points and 4 analyses, three of them measured with 30 values: the
// header, the clock, nine table packets, two value packets for each measured analysis.
class UploadFaults : public RouteFaults {
protected:
    static constexpr std::size_t kBeforeTheFile = 2;  // the header and the clock
    static constexpr std::size_t kTablePackets = 9;

    void RunUploadMatrix(const std::vector<Fault>& faults,
                         const std::function<std::vector<std::size_t>(std::size_t)>& indices, const char* what) {
        const auto start = std::chrono::steady_clock::now();
        ConnectAt(kPacket);
        const Sim::RouteContents route = MeasuredRoute(1, 2, 4, 4, 30);
        sim.route().Load(route);
        const std::string path = dir / "route.lrm";
        const std::vector<uint8_t> old = {'o', 'l', 'd'};

        Job job;
        job.traffic = {IsRouteTraffic, true};
        job.prepare = [&] {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), 3);
            countersBefore_ = Counters();
            valoresBefore_ = events.Count("OnULValoresFinish");
        };
        job.run = [this, path] {
            return RunJob([&] { return LMRService::UpLoadInitToFile(path); }, "OnULFinish", "OnULProgress",
                          [] { return LMRService::UpLoadResultado(); });
        };
        job.check = [&](Fault, std::size_t k) {
            if (k < kBeforeTheFile) {
                EXPECT_EQ(FileBytes(path), old) << "the file at the path was touched";
                EXPECT_EQ(Counters(), countersBefore_) << "the counters changed before the file";
            } else {
                EXPECT_FALSE(std::filesystem::exists(path)) << "a partial upload file was left";
            }
            // One progress figure for every packet read that succeeded.
            EXPECT_EQ(ProgressSince("OnULProgress"), k > kBeforeTheFile ? k - kBeforeTheFile : 0);
            EXPECT_EQ(events.Count("OnULValoresFinish") - valoresBefore_, k >= kBeforeTheFile + kTablePackets ? 1 : 0);
        };

        const std::vector<uint8_t> expected = ExpectedUpload(route, [&](std::size_t i) { return route.analyses[i].date != 0; });
        const std::size_t count = CountTransactions(job, EResult::OK);
        EXPECT_EQ(count, kBeforeTheFile + kTablePackets + 3 * 2);
        EXPECT_EQ(FileBytes(path), expected);
        RunMatrix(job, faults, count, indices, EResult::ComErr);
        ASSERT_TRUE(WaitUntil([] { return LMRService::Conectado(); }));
        job.prepare();
        EXPECT_EQ(job.run(), EResult::OK) << "after the faults";
        EXPECT_EQ(FileBytes(path), expected);
        EXPECT_EQ(events.Count("OnULFinish"), finishes_);
        Report(std::string("route upload, ") + what, start);
    }

    std::vector<int> countersBefore_;
    int valoresBefore_ = 0;
};

TEST_F(UploadFaults, ImmediateFaultsAtEveryTransaction) {
    RunUploadMatrix(kImmediateFaults, Every, "immediate faults at every transaction");
}

TEST_F(UploadFaults, TimeoutFaultsAtASpread) {
    RunUploadMatrix(kTimedFaults, Spread, "timeout faults at a spread");
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
