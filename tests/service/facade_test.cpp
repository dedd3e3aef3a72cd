// The facade's device state, date-time values, date setters and job hand-over.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>

#include "core/job_state.h"
#include "link/link_state.h"
#include "lumera/LMRService.h"
#include "platform/ftdi.h"
#include "service/default_service.h"
#include "support/event_log.h"
#include "support/wait.h"

namespace Corvane::Lumera::Testing {
namespace {

using Service::EResult;
using Service::LMRService;

TEST(Fecha, IsTheInstrumentClockWithNoTimeZone) {
    struct Case { uint32_t clock; DateTime expected; };
    for (const Case& c : {Case{0, DateTime::FromCalendar(2000, 1, 1, 0, 0, 0)},
                          Case{86400, DateTime::FromCalendar(2000, 1, 2, 0, 0, 0)},
                          Case{4294967295u, DateTime::FromCalendar(2136, 2, 7, 6, 28, 15)}}) {
        Link().m_LmrDate.store(c.clock);
        EXPECT_EQ(LMRService::Fecha(), c.expected) << LMRService::Fecha().ToString();
        EXPECT_EQ(LMRService::Fecha().Ticks(), (int64_t{c.clock} + 63082281600) * 10'000'000);
    }
}

void UseTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
}

TEST(DateSetters, ConvertLocalTimeAsMktimeDoes) {
    UseTimeZone("UTC0");
    LMRService::UpLoadSetFecha(DateTime::FromCalendar(2000, 1, 2, 0, 0, 0));
    EXPECT_EQ(Jobs().m_UpLoadFecha.load(), 86400u);

    // One hour east of UTC in winter, two in summer.
    UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    LMRService::UpLoadFdrSetFecha(DateTime::FromCalendar(2000, 1, 2, 1, 0, 0));
    EXPECT_EQ(Jobs().m_UpLoadFecha.load(), 86400u);
    LMRService::UpLoadSetFecha(DateTime::FromCalendar(2000, 7, 1, 2, 0, 0));
    const uint32_t summer = Jobs().m_UpLoadFecha.load();
    LMRService::UpLoadFdrSetFecha(DateTime::FromCalendar(2000, 7, 1, 2, 0, 0));
    EXPECT_EQ(Jobs().m_UpLoadFecha.load(), summer);  // both setters store the same value
    EXPECT_EQ(summer, (31u + 29 + 31 + 30 + 31 + 30) * 86400u);
}

TEST(DateSetters, OutOfRangeDatesAreClamped) {
    UseTimeZone("UTC0");
    LMRService::UpLoadSetFecha(DateTime::FromCalendar(1999, 12, 31, 23, 59, 59));
    EXPECT_EQ(Jobs().m_UpLoadFecha.load(), 0u);
    LMRService::UpLoadSetFecha(DateTime::FromCalendar(2200, 1, 1));
    EXPECT_EQ(Jobs().m_UpLoadFecha.load(), 4294967295u);
}

TEST(Results, NamesAndInitialValues) {
    EXPECT_EQ(Service::ToString(EResult::FdrEmpty), "FdrEmpty");
    EXPECT_EQ(Service::ToString(static_cast<EResult>(9)), "EResult(9)");
    EXPECT_EQ(LMRService::DownLoadResultado(), EResult::OK);
    EXPECT_EQ(LMRService::UpLoadResultado(), EResult::OK);
    EXPECT_EQ(LMRService::UpLoadFdrResultado(), EResult::OK);
    EXPECT_EQ(LMRService::UpLoadFdrCount(), 0);
}

// The job engine, with no instrument attached: every job ends at once with its failure.
class JobEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        FtSetDevicePath("/nonexistent/lumera-device");
        LMRService::Init();
    }
    void TearDown() override {
        LMRService::End();
        LMRService::WaitEnded(10'000);
    }
    EventLog events;
};

TEST_F(JobEngineTest, ARequestIsAcceptedWithoutAnInstrumentAndFinishes) {
    ASSERT_TRUE(LMRService::DownLoadFromFile("/nonexistent/route.lrf"));
    ASSERT_TRUE(events.WaitFor("OnDLFinish"));
    EXPECT_NE(LMRService::DownLoadResultado(), EResult::OK);
}

TEST_F(JobEngineTest, ARequestFromAFinishHandlerIsRefusedAndAcceptedAfterIt) {
    std::atomic<int> insideResult{-1};
    std::atomic<int> resultSeen{-1};
    int tag = 0;
    LMRService::add_OnDLFinish(LMRService::EventHandler(tag, [&] {
        resultSeen = static_cast<int>(LMRService::DownLoadResultado());
        insideResult = LMRService::UpLoadInitToFile("/nonexistent/out.lrm") ? 1 : 0;
    }));
    ASSERT_TRUE(LMRService::DownLoadFromFile("/nonexistent/route.lrf"));
    ASSERT_TRUE(WaitUntil([&] { return insideResult.load() != -1; }));
    EXPECT_EQ(insideResult.load(), 0);
    // The result was stored before the finish event.
    EXPECT_NE(resultSeen.load(), static_cast<int>(EResult::OK));
    ASSERT_TRUE(WaitUntil([] { return LMRService::UpLoadInitToFile("/nonexistent/out.lrm"); }));
    ASSERT_TRUE(events.WaitFor("OnULFinish"));
}

TEST_F(JobEngineTest, OfSimultaneousRequestsAtMostOneIsAccepted) {
    auto finished = [&] {
        return events.Count("OnDLFinish") + events.Count("OnULFinish") + events.Count("OnULFdrFinish");
    };
    // Each accepted job holds the job thread in its finish handler until the race is over, so
    // the token cannot come back while the others are still asking.
    std::atomic<int> held{0}, released{0};
    int tag = 0;
    const LMRService::EventHandler hold(tag, [&] {
        const int mine = held++;
        WaitUntil([&] { return released.load() > mine; });
    });
    LMRService::add_OnDLFinish(hold);
    LMRService::add_OnULFinish(hold);
    LMRService::add_OnULFdrFinish(hold);
    for (int round = 0; round < 20; ++round) {
        // Three threads request at once until one is accepted (none may be while the token is
        // still on its way back from the previous job); never two.
        int accepted = 0;
        while (accepted == 0) {
            std::atomic<int> count{0};
            std::barrier start(3);
            auto request = [&](int kind) {
                start.arrive_and_wait();
                const bool ok = kind == 0   ? LMRService::DownLoadFromFile("/nonexistent/a")
                                : kind == 1 ? LMRService::UpLoadInitToFile("/nonexistent/b")
                                            : LMRService::UpLoadFdrInit("/nonexistent/c");
                if (ok) ++count;
            };
            std::thread a(request, 0), b(request, 1), c(request, 2);
            a.join();
            b.join();
            c.join();
            accepted = count.load();
            released += accepted;
            ASSERT_LE(accepted, 1);
        }
        ASSERT_TRUE(WaitUntil([&] { return finished() == round + 1; }));
    }
    // The last held handler must be done with this frame's variables before the test returns:
    // the token comes back only after it has returned.
    LMRService::remove_OnDLFinish(hold);
    LMRService::remove_OnULFinish(hold);
    LMRService::remove_OnULFdrFinish(hold);
    ASSERT_TRUE(WaitUntil([] { return LMRService::DownLoadFromFile("/nonexistent/last"); }));
    ASSERT_TRUE(WaitUntil([&] { return finished() == 21; }));
}

TEST_F(JobEngineTest, NamesAreStoredAsAtMost260BytesAndACutNameIsMarked) {
    const std::string longName = "/tmp/" + std::string(295, 'n');
    ASSERT_TRUE(LMRService::DownLoadFromFile(longName));
    ASSERT_TRUE(events.WaitFor("OnDLFinish"));
    EXPECT_EQ(std::string(Jobs().m_FileName), longName.substr(0, 260));
    EXPECT_TRUE(Jobs().m_FileNameCut);

    ASSERT_TRUE(WaitUntil([] { return LMRService::UpLoadFdrInit("/tmp/folder"); }));
    ASSERT_TRUE(events.WaitFor("OnULFdrFinish"));
    EXPECT_EQ(std::string(Jobs().m_Path), "/tmp/folder");
    EXPECT_FALSE(Jobs().m_PathCut);
}

TEST_F(JobEngineTest, ACancelAffectsOnlyItsKindAndTheNextRequestClearsIt) {
    LMRService::DownLoadCancel();
    LMRService::UpLoadCancel();
    EXPECT_TRUE(Jobs().m_LmrDLCancel.load());
    ASSERT_TRUE(LMRService::DownLoadFromFile("/nonexistent/route.lrf"));
    EXPECT_FALSE(Jobs().m_LmrDLCancel.load());
    EXPECT_TRUE(Jobs().m_LmrULCancel.load());
    ASSERT_TRUE(events.WaitFor("OnDLFinish"));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
