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

// A short read grows to the next packet boundary where the bridge's packets fill before its
// timer, by no more than the wire carries in half the timer and never past its block.
TEST(ReadPiece, AShortReadEndsOnAPacketBoundaryWhereThatComesSooner) {
    constexpr BridgeTiming kFull1{64, 1, 3'000'000};
    constexpr BridgeTiming kHigh16{512, 16, 3'000'000};
    struct Case {
        const char* what;
        int32_t maxData;
        BridgeTiming bridge;
        int32_t wanted;
        uint32_t room;
        int32_t count;
    };
    const Case cases[] = {
        {"full speed, 1 ms: a 39-byte header as one packet", 502, kFull1, 39, 473, 52},
        {"full speed: a last piece up to its packet", 502, kFull1, 228, 500, 238},
        {"full speed: one byte short of the piece", 502, kFull1, 485, 1, 486},
        {"full speed: already whole packets", 502, kFull1, 114, 500, 114},
        {"full speed: the block ends first", 502, kFull1, 227, 10, 227},
        {"full speed: exactly the room it needs", 502, kFull1, 227, 11, 238},
        {"full speed, 230400 bit/s, 16 ms", 502, {64, 16, 230'400}, 39, 473, 52},
        {"full speed, 230400 bit/s, 2 ms: maxData pieces, short reads as they are",
         502,
         {64, 2, 230'400},
         39,
         473,
         39},
        {"full speed, a maxData that fills no whole packets", 40, kFull1, 39, 473, 39},
        {"full speed, a piece of one packet", 100, {64, 16, 3'000'000}, 20, 473, 52},
        {"high speed, 16 ms: a header as one 510-byte packet", 502, kHigh16, 39, 473, 500},
        {"high speed, 16 ms: not past the block", 502, kHigh16, 39, 460, 39},
        {"high speed, 3 ms: 461 more bytes take longer than half the timer",
         502,
         {512, 3, 3'000'000},
         39,
         473,
         39},
        {"high speed, 3 ms: a longer last piece", 502, {512, 3, 3'000'000}, 100, 473, 500},
        {"high speed, 2 ms: the packet would not fill before the timer",
         502,
         {512, 2, 3'000'000},
         300,
         473,
         300},
        {"high speed, 1 ms", 502, {512, 1, 3'000'000}, 300, 473, 300},
        {"no known bridge", 502, {0, 1, 3'000'000}, 39, 473, 39},
    };
    for (const Case& c : cases) {
        const ReadPieces pieces = ReadPiecesFor(c.maxData, c.bridge);
        EXPECT_EQ(pieces.piece, ReadPieceFor(c.maxData, c.bridge)) << c.what;
        EXPECT_EQ(pieces.ShortRead(c.wanted, c.room), c.count) << c.what;
    }
}

}  // namespace
}  // namespace Corvane::Lumera
