// A route sent to the simulated instrument, measured there, and brought back: what the host
// application gets in the route upload file.
#include <gtest/gtest.h>

#include "core/job_state.h"
#include "platform/clock.h"
#include "route_fixture.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

using RoundTripTest = RouteTest;

TEST_F(RoundTripTest, TheSampleRouteComesBackMeasured) {
    Connect();
    const RouteFileData sample = SampleRoute(2, 3, 2);  // 6 points, 12 analyses
    ASSERT_EQ(Download(WriteRoute("sample.lrf", sample)), EResult::OK);
    EXPECT_EQ(sim.route().DownloadsCompleted(), 1);
    const std::string path = dir / "sample.lrm";
    ASSERT_EQ(Upload(path), EResult::OK);

    // Point 5 and analyses 6 and 12 (both Fdo) were not measured.
    EXPECT_EQ(Counters(), (std::vector<int>{6, 1, 6, 0, 6, 2}));
    const auto read = ReadRouteUpload(path);
    ASSERT_TRUE(read) << read.error().Message();
    const RouteUploadData& up = read.value();
    EXPECT_EQ(TableBytes(up.tables.routes), TableBytes(sample.tables.routes));
    EXPECT_EQ(TableBytes(up.tables.machines), TableBytes(sample.tables.machines));
    ASSERT_EQ(up.tables.points.size(), 6u);
    const uint32_t now = InstrumentNow();
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        strRegistroPunto p = Packed(up.tables.points[i]);
        if (i == 4) {
            EXPECT_EQ(Val(p.date), 0u);
        } else {
            EXPECT_GT(Val(p.date), now - 3600);
            EXPECT_LE(Val(p.date), now);
        }
        // Only the date differs from the route file.
        p.date = 0;
        const strRegistroPunto s = Packed(sample.tables.points[i]);
        EXPECT_EQ(Bytes(&p, sizeof p), Bytes(&s, sizeof s));
    }
    ASSERT_EQ(up.analyses.size(), 10u);
    for (const auto& a : up.analyses) {
        const int16_t kind = a.record.kind;
        EXPECT_EQ(Val(a.record.count), kind == kAnlKindEsp ? 400 : 1024);
        EXPECT_EQ(a.values.size(), Val(a.record.count));
    }
    EXPECT_EQ(up.espNotUploaded, 0);
    EXPECT_EQ(up.fdoNotUploaded, 2);
    EXPECT_EQ(up.pointsNotMeasured, 1);
}

// The instrument's clock went wrong after the route was sent: the upload replaces the dates it
// measured with the host's choice, given from the clock event.
TEST_F(RoundTripTest, AClockThatWentWrongGetsTheHostsDate) {
    Connect();
    ASSERT_EQ(Download(WriteRoute("sample.lrf", SampleRoute(1, 4, 2))), EResult::OK);
    sim.SetClockOffset(-30 * 86'400);
    int tag = 0;
    const LMRService::EventHandler setDate(tag, [] { LMRService::UpLoadSetFecha(DateTime::FromCalendar(2025, 1, 2, 3, 4, 5)); });
    LMRService::add_OnULFechayHoraError(setDate);
    const std::string path = dir / "sample.lrm";
    ASSERT_EQ(Upload(path), EResult::OK);
    LMRService::remove_OnULFechayHoraError(setDate);

    const uint32_t date = Jobs().m_UpLoadFecha.load();
    const auto read = ReadRouteUpload(path);
    ASSERT_TRUE(read) << read.error().Message();
    for (const PointRecord& p : read.value().tables.points)
        EXPECT_TRUE(Val(p.date) == 0 || Val(p.date) == date);
    ASSERT_FALSE(read.value().analyses.empty());
    for (const auto& a : read.value().analyses) EXPECT_EQ(Val(a.record.date), date);
}

// A route sent twice: the second replaces the first, measured the same way.
TEST_F(RoundTripTest, ASecondRouteReplacesTheFirst) {
    Connect();
    ASSERT_EQ(Download(WriteRoute("big.lrf", SampleRoute(3, 4, 4))), EResult::OK);
    ASSERT_EQ(Download(WriteRoute("small.lrf", SampleRoute(1, 1, 2))), EResult::OK);
    ASSERT_EQ(Upload(dir / "small.lrm"), EResult::OK);
    EXPECT_EQ(Counters(), (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
