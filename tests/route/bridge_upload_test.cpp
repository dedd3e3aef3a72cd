// The route upload through a simulator that the library sees as a USB bridge (its system root
// under LUMERA_SYSTEM_ROOT): every read, the last piece of each table and of each analysis's
// values too, ends on a packet boundary without passing the end of its area, no value is read
// twice, and the file is byte for byte the one the instrument's contents give.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "route_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

class RouteBridgeUpload : public RouteTest {
protected:
    void SetUp() override {
        RouteTest::SetUp();
        sim.SetBridge(Sim::BridgeSettings{Sim::kFullSpeedBridge, std::chrono::milliseconds(1)});
        root = sim.MakeBridgeRoot();
        ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", root.c_str(), 1), 0);
    }
    void TearDown() override {
        RouteTest::TearDown();
        ::unsetenv("LUMERA_SYSTEM_ROOT");
    }
    std::string root;
};

TEST_F(RouteBridgeUpload, ShortPiecesEndOnPacketsInsideTheirAreas) {
    Connect();
    ASSERT_EQ(LMRService::ReadPieceSize(), 486);
    // Tables of 90, 120, 1,014 (486 + 486 + 42) and 780 (486 + 294) bytes; 23 analyses of 1,200
    // value bytes (486 + 486 + 228) one after another, the data area ending with the last.
    const Sim::RouteContents c = MeasuredRoute(3, 4, 13, 30, 400);
    sim.route().Load(c);
    const std::string path = dir / "route.lrm";
    ASSERT_EQ(Upload(path), EResult::OK);
    EXPECT_EQ(FileBytes(path),
              ExpectedUpload(c, [&c](std::size_t i) { return c.analyses[i].date != 0; }));
    EXPECT_EQ(Progress("OnULProgress").back(), 100);

    const uint32_t dataEnd = Address::MeasurementData + static_cast<uint32_t>(c.data.size());
    std::vector<std::pair<uint32_t, uint16_t>> partial;
    int reads = 0;
    uint32_t valuesReadTo = Address::MeasurementData;
    for (const Sim::Transaction& t : Traffic()) {
        if (t.comando != 0 || !IsRouteArea(t.direccion)) continue;
        ++reads;
        const bool values = t.direccion >= Address::MeasurementData;
        const uint32_t areaEnd = values ? dataEnd : (t.direccion & 0xFF000000u) + kRouteAreaSize;
        EXPECT_LE(uint64_t{t.direccion} + t.cantidad, areaEnd) << std::hex << t.direccion;
        if ((t.cantidad + 10) % 62 != 0) partial.emplace_back(t.direccion, t.cantidad);
        // What a last piece read past its analysis's values the next analysis takes, where it
        // follows: no value is read twice.
        if (!values) continue;
        EXPECT_GE(t.direccion, valuesReadTo) << std::hex << t.direccion;
        valuesReadTo = t.direccion + t.cantidad;
    }
    // The tables' 1 + 1 + 3 + 2; the values 69 (three an analysis: each takes the 10, 20 or 30
    // bytes the one before read past its own and reads 1,190, 1,180 or 1,170).
    EXPECT_EQ(reads, 7 + 69);
    // Only the last analysis's last piece (218 bytes), which the data area's end leaves short.
    EXPECT_EQ(partial, (std::vector<std::pair<uint32_t, uint16_t>>{{dataEnd - 218, 218}}));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
