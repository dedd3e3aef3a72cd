// The read piece for the bridge in use: whole packets where the bridge would otherwise hold a
// reply's tail for its timer, maxData everywhere else.
#include <gtest/gtest.h>

#include "link/read_piece.h"

namespace Corvane::Lumera {
namespace {

TEST(ReadPiece, FillsWholePacketsOnlyWhereTheTimerOutlastsAPacketsFill) {
    struct Case {
        const char* what;
        int32_t maxData;
        BridgeTiming bridge;
        int32_t piece;
    };
    const Case cases[] = {
        {"no known bridge", 502, {0, 1, 3'000'000}, 502},
        {"timer not shown", 502, {64, -1, 3'000'000}, 502},
        {"bit rate not set", 502, {64, 16, 0}, 502},
        {"full speed, 1 ms, 3 Mbit/s: eight packets", 502, {64, 1, 3'000'000}, 486},
        {"full speed, 16 ms", 502, {64, 16, 3'000'000}, 486},
        {"full speed, 230400 bit/s, 16 ms (a packet fills in 2.7 ms)", 502, {64, 16, 230'400}, 486},
        {"full speed, 230400 bit/s, 2 ms: the timer runs out first", 502, {64, 2, 230'400}, 502},
        {"full speed, a small maxData: one packet", 100, {64, 16, 3'000'000}, 52},
        {"full speed, maxData exactly eight packets", 486, {64, 16, 3'000'000}, 486},
        {"full speed, maxData too small for one packet", 40, {64, 16, 3'000'000}, 40},
        {"high speed, 16 ms: one 510-byte packet", 502, {512, 16, 3'000'000}, 500},
        {"high speed, 2 ms (a packet fills in 1.7 ms)", 502, {512, 2, 3'000'000}, 500},
        {"high speed, 1 ms", 502, {512, 1, 3'000'000}, 502},
        {"high speed, maxData below one packet", 499, {512, 16, 3'000'000}, 499},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadPieceFor(c.maxData, c.bridge), c.piece) << c.what;
}

}  // namespace
}  // namespace Corvane::Lumera
