// The simulator's route memory on its own: what a download leaves in the header and how the
// route is measured, driven through the memory's host side without a link.
#include <gtest/gtest.h>

#include <cmath>

#include "link/memory_map.h"
#include "memory.h"
#include "lumera/files/route_image.h"
#include "route_fixture.h"
#include "route_memory.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Memory;
using Sim::RouteMemory;

class RouteMemoryTest : public ::testing::Test {
protected:
    // A download as the host makes it: start mark, tables (analyses first), end mark.
    void Download(const RouteFileData& r, bool endMark = true) {
        memory.HostWrite(Address::StartMark, {0});
        Send(Address::AnalysisTable, r.analyses);
        Send(Address::PointTable, r.tables.points);
        Send(Address::MachineTable, r.tables.machines);
        Send(Address::RouteTable, r.tables.routes);
        if (endMark) memory.HostWrite(Address::EndMark, {0});
    }
    template <class Record>
    void Send(uint32_t area, const std::vector<Record>& plain) {
        const auto records = PackedAll(plain);
        const auto* bytes = reinterpret_cast<const uint8_t*>(records.data());
        const std::size_t length = records.size() * sizeof(records.front());
        for (std::size_t o = 0; o < length; o += 502) {
            const std::size_t n = std::min<std::size_t>(502, length - o);
            memory.HostWrite(area + static_cast<uint32_t>(o), std::vector<uint8_t>(bytes + o, bytes + o + n));
        }
    }
    strRegistroAnalisis AnalysisAt(uint32_t i) const {
        return memory.Get<strRegistroAnalisis>(Address::AnalysisTable + i * kAnalysisRecordSize);
    }
    strRegistroPunto PointAt(uint32_t i) const { return memory.Get<strRegistroPunto>(Address::PointTable + i * kPointRecordSize); }

    int32_t ValueAt(uint32_t offset) const {
        const auto b = memory.Read(Address::MeasurementData + offset, 3);
        const auto u = uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
        return static_cast<int32_t>(u << 8) >> 8;
    }

    Memory memory;
    RouteMemory route{memory};
};

TEST_F(RouteMemoryTest, TheEndMarkSetsTheHeaderAndMeasures) {
    memory.SetClock(800'000'000);
    Download(SampleRoute(2, 3, 4));  // 6 points, 24 analyses
    EXPECT_EQ(route.DownloadsCompleted(), 1);
    const strHeader h = route.Header();
    EXPECT_EQ(Val(h.routeTableSize), 30u);
    EXPECT_EQ(Val(h.machineTableSize), 60u);
    EXPECT_EQ(Val(h.pointTableSize), 6u * 78);
    EXPECT_EQ(Val(h.analysisTableSize), 24u * 26);

    // Points: one minute apart up to the clock, the fifth unmeasured.
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const uint32_t date = PointAt(i).date;
        if (i == 4) {
            EXPECT_EQ(date, 0u);
        } else {
            EXPECT_LE(date, memory.Clock());
            EXPECT_GE(date, 800'000'000u - 6 * 60);
        }
    }
    // Analyses: Esp 400 values, Fdo 1024, laid one after another; every sixth unmeasured.
    uint32_t offset = 0;
    for (uint32_t i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        const strRegistroAnalisis a = AnalysisAt(i);
        if (i % 6 == 5) {
            EXPECT_EQ(Val(a.date), 0u);
            continue;
        }
        EXPECT_NE(Val(a.date), 0u);
        EXPECT_EQ(Val(a.count), Val(a.kind) == kAnlKindEsp ? 400 : 1024);
        EXPECT_TRUE(std::isfinite(Val(a.floatValue)));
        EXPECT_GT(Val(a.floatValue), 0.0f);
        EXPECT_EQ(DataOffset(a), offset);
        offset += 3u * a.count;
    }
    EXPECT_EQ(Val(h.dataAreaSize), offset);

    // The first analysis is an Esp spectrum: its running-speed peak (line 8) towers over the floor.
    EXPECT_GT(ValueAt(3 * 8), 100 * ValueAt(3 * 3));
    // The second is an Fdo waveform: it swings both ways.
    const uint32_t wave = 3 * 400;
    int32_t lowest = 0, highest = 0;
    for (uint32_t n = 0; n < 1024; ++n) {
        lowest = std::min(lowest, ValueAt(wave + 3 * n));
        highest = std::max(highest, ValueAt(wave + 3 * n));
    }
    EXPECT_LT(lowest, -500'000);
    EXPECT_GT(highest, 500'000);
}

TEST_F(RouteMemoryTest, MeasurementsAreTheSameEachTime) {
    Download(SampleRoute(1, 2, 6));
    const auto first = memory.Read(Address::MeasurementData, route.Header().dataAreaSize);
    memory.ClearAreas();
    Download(SampleRoute(1, 2, 6));
    EXPECT_EQ(memory.Read(Address::MeasurementData, route.Header().dataAreaSize), first);
}

// With a measure time the dates no longer follow the clock: the last point and analysis carry
// that time exactly, the earlier ones lie their spacing before it.
TEST_F(RouteMemoryTest, AMeasureTimeFixesTheDates) {
    route.SetMeasureTime(700'000'000);
    memory.SetClock(800'000'000);
    Download(SampleRoute(1, 4, 2));  // 4 points, 8 analyses
    EXPECT_EQ(Val(PointAt(3).date), 700'000'000u);
    EXPECT_EQ(Val(PointAt(0).date), 700'000'000u - 3 * 60);
    EXPECT_EQ(Val(AnalysisAt(7).date), 700'000'000u);
    EXPECT_EQ(Val(AnalysisAt(0).date), 700'000'000u - 7 * 10);
    EXPECT_EQ(Val(AnalysisAt(5).date), 0u);  // every sixth stays unmeasured

    route.SetMeasureTime(std::nullopt);  // back to the clock
    memory.ClearAreas();
    Download(SampleRoute(1, 4, 2));
    EXPECT_GE(Val(PointAt(3).date), 800'000'000u);
}

TEST_F(RouteMemoryTest, OnlyACompleteDownloadChangesTheHeader) {
    Download(SampleRoute(1, 1, 2));
    EXPECT_EQ(Val(route.Header().machineTableSize), 30u);
    Download(SampleRoute(3, 3, 2), false);  // no end mark
    EXPECT_EQ(Val(route.Header().machineTableSize), 30u);
    EXPECT_EQ(route.DownloadsCompleted(), 1);
    memory.HostWrite(Address::EndMark, {0});
    EXPECT_EQ(Val(route.Header().machineTableSize), 90u);
    EXPECT_EQ(route.DownloadsCompleted(), 2);
    memory.ClearAreas();
    memory.HostWrite(Address::EndMark, {0});  // an end mark without a start mark: ignored
    EXPECT_EQ(route.DownloadsCompleted(), 2);
    EXPECT_EQ(Val(route.Header().machineTableSize), 90u);
}

TEST_F(RouteMemoryTest, WithoutMeasuringOnlyTheHeaderIsSet) {
    route.SetMeasuring(false);
    const RouteFileData r = SampleRoute(1, 2, 2);
    Download(r);
    EXPECT_EQ(Val(route.Header().pointTableSize), 2u * 78);
    EXPECT_EQ(Val(route.Header().dataAreaSize), 0u);
    EXPECT_EQ(Val(PointAt(0).date), 0u);
    EXPECT_EQ(Val(AnalysisAt(0).date), 0u);
}

// Past 16 MiB of values the area is full: the remaining analyses stay unmeasured.
TEST_F(RouteMemoryTest, AFullDataAreaLeavesTheRestUnmeasured) {
    RouteFileData r = SampleRoute(1, 1, 1);
    r.analyses.assign(7000, r.analyses[0]);
    for (auto& a : r.analyses) a.kind = kAnlKindFdo;  // 3 KiB each: 5461 fit, of 5834 measurable
    Download(r);
    uint32_t measured = 0;
    for (uint32_t i = 0; i < 7000; ++i) measured += AnalysisAt(i).date != 0 ? 1u : 0u;
    EXPECT_EQ(measured, kRouteAreaSize / 3072);
    EXPECT_EQ(Val(route.Header().dataAreaSize), measured * 3072);
    EXPECT_EQ(Val(AnalysisAt(6999).date), 0u);
}

// Kinds other than Esp and Fdo are left alone.
TEST_F(RouteMemoryTest, OtherKindsAreNotMeasured) {
    RouteFileData r = SampleRoute(1, 1, 2);
    r.analyses[0].kind = 2;
    r.analyses[0].date = 12345;
    Download(r);
    EXPECT_EQ(Val(AnalysisAt(0).date), 12345u);
    EXPECT_EQ(Val(AnalysisAt(0).count), Val(r.analyses[0].count));
    EXPECT_EQ(DataOffset(AnalysisAt(1)), 0u);
}

TEST_F(RouteMemoryTest, LoadPutsAWholeRouteInPlace) {
    Sim::RouteContents c;
    c.points.resize(2, Zeroed<strRegistroPunto>());
    c.points[1].date = 7;
    c.analyses.resize(1, Zeroed<strRegistroAnalisis>());
    c.data = {1, 2, 3};
    route.Load(c);
    EXPECT_EQ(Val(route.Header().pointTableSize), 156u);
    EXPECT_EQ(Val(route.Header().analysisTableSize), 26u);
    EXPECT_EQ(Val(route.Header().dataAreaSize), 3u);
    EXPECT_EQ(Val(PointAt(1).date), 7u);
    EXPECT_EQ(memory.Read(Address::MeasurementData, 3), (std::vector<uint8_t>{1, 2, 3}));
    c.dataAreaSize = 99;
    route.Load(c);
    EXPECT_EQ(Val(route.Header().dataAreaSize), 99u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
