// Bulk transfers: a run of bytes moved in consecutive packets of at most L bytes, each packet
// one transaction taken under the link lock by itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "link/link_state.h"
#include "link/protocol.h"
#include "link/read_piece.h"

namespace Corvane::Lumera {

enum class RunStop { Done, LinkFailed, Stopped };

// The bytes a lengthened short read brought past what it wanted, held for the next run, which
// takes those of them it starts with instead of reading them again (the next analysis's values,
// where they follow): the instrument's memory does not change while a job reads it.
struct ReadAhead {
    uint32_t address = 0;
    uint32_t length = 0;
    uint8_t bytes[kMaxRun] = {};

    // Copies into `dst` the held bytes from `at` on, at most `wanted` of them, returns how many,
    // and holds nothing more.
    uint32_t Take(uint32_t at, uint8_t* dst, uint32_t wanted) {
        uint32_t taken = 0;
        if (at >= address && at - address < length) {
            taken = length - (at - address) < wanted ? length - (at - address) : wanted;
            std::memcpy(dst, bytes + (at - address), taken);
        }
        length = 0;
        return taken;
    }
};

// Reads `wanted` bytes (1 to pieces.piece) from `address` into `dst` in one transaction, whose
// count may be lengthened into the `room` bytes of the same instrument block that follow
// (ReadPieces::ShortRead); only the wanted bytes reach `dst`, and only when the read succeeds.
// With `ahead`, the bytes past them are held there.
inline bool ReadShort(LinkState& link, uint32_t address, uint8_t* dst, uint32_t wanted,
                      const ReadPieces& pieces, uint32_t room, ReadAhead* ahead = nullptr) {
    const int32_t count = pieces.ShortRead(static_cast<int32_t>(wanted), room);
    if (count == static_cast<int32_t>(wanted))
        return RWCRead(link, address, static_cast<uint16_t>(wanted), dst);
    uint8_t reply[kMaxRun];
    if (!RWCRead(link, address, static_cast<uint16_t>(count), reply)) return false;
    std::memcpy(dst, reply, wanted);
    if (ahead) {
        ahead->address = address + wanted;
        ahead->length = static_cast<uint32_t>(count) - wanted;
        std::memcpy(ahead->bytes, reply + wanted, ahead->length);
    }
    return true;
}

// Reads `length` bytes from `address` into `dst` in pieces of pieces.piece bytes, the last, short
// one by ReadShort with the `room` bytes of the block that follow the run. With `ahead`, the
// run first takes what it holds of its bytes (ReadAhead::Take), and its last piece leaves there
// what it read past the run. After every piece read successfully, `afterPacket()` runs; when it
// returns false the run stops (Stopped). A failed read stops with LinkFailed. The piece must be
// 1 to 502.
template <class AfterPacket>
RunStop ReadRun(LinkState& link, uint32_t address, uint8_t* dst, uint32_t length,
                const ReadPieces& pieces, uint32_t room, ReadAhead* ahead,
                AfterPacket&& afterPacket) {
    const auto L = static_cast<uint32_t>(pieces.piece);
    for (uint32_t done = ahead ? ahead->Take(address, dst, length) : 0; done < length;) {
        const uint32_t n = length - done < L ? length - done : L;
        const bool read = n < L
                              ? ReadShort(link, address + done, dst + done, n, pieces, room, ahead)
                              : RWCRead(link, address + done, static_cast<uint16_t>(n), dst + done);
        if (!read) return RunStop::LinkFailed;
        done += n;
        if (!afterPacket()) return RunStop::Stopped;
    }
    return RunStop::Done;
}

// Writes `length` bytes from `src` to `address` in packets of at most `L` bytes, each piece followed by
// `afterPacket()` as in ReadRun.
template <class AfterPacket>
RunStop WriteRun(LinkState& link, uint32_t address, const uint8_t* src, uint32_t length, int32_t L,
                 AfterPacket&& afterPacket) {
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = length - done < static_cast<uint32_t>(L) ? length - done : static_cast<uint32_t>(L);
        if (!RWCWrite(link, address + done, static_cast<uint16_t>(n), src + done))
            return RunStop::LinkFailed;
        done += n;
        if (!afterPacket()) return RunStop::Stopped;
    }
    return RunStop::Done;
}

}  // namespace Corvane::Lumera
