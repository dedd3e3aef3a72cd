// The route upload through a simulator that the library sees as a USB bridge (its system root
// under LUMERA_SYSTEM_ROOT): every read, the last piece of each table and of each analysis's
// values too, ends on a packet boundary without passing the end of its area, and the file is
// byte for byte the one the instrument's contents give.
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
    for (const Sim::Transaction& t : Traffic()) {
        if (t.comando != 0 || !IsRouteArea(t.direccion)) continue;
        ++reads;
        const uint32_t areaEnd = t.direccion >= Address::MeasurementData
                                     ? dataEnd
                                     : (t.direccion & 0xFF000000u) + kRouteAreaSize;
        EXPECT_LE(uint64_t{t.direccion} + t.cantidad, areaEnd) << std::hex << t.direccion;
        if ((t.cantidad + 10) % 62 != 0) partial.emplace_back(t.direccion, t.cantidad);
    }
    EXPECT_EQ(reads, 1 + 1 + 3 + 2 + 23 * 3);
    // Only the last analysis's last piece, which the data area's end leaves as it is.
    EXPECT_EQ(partial, (std::vector<std::pair<uint32_t, uint16_t>>{{dataEnd - 228, 228}}));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
