// One input of the route file fuzzer: the route file itself, and the conditions the download
// meets while it runs. Decoded from the fuzzer's bytes; the seed generator encodes with the same
// layout.
//
//   0-1   the instrument's packet length (maxData), little-endian: below 0x8000 it is
//         1 + value % 502; from 0x8000 on, by its low two bits, one the link cannot carry:
//         0, -1, 503, 32767
//   2     cancel: 0 never; 0xFF already requested when the job starts; n: requested by the
//         host's handler of the n-th progress event
//   3     link fault: 0 none; n: the job's n-th transaction gets the fault
//   4     the fault, modulo 4: bad checksum, wrong command, wrong address, wrong count
//   5-    the route file
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane::Lumera::Fuzz {

inline constexpr std::size_t kRouteCaseHeader = 5;
inline constexpr uint8_t kCancelAtStart = 0xFF;

enum class LinkFault : uint8_t { BadChecksum, WrongCommand, WrongAddress, WrongCount };

struct RouteCase {
    int16_t maxData = 502;
    uint8_t cancel = 0;
    uint8_t faultAt = 0;  // 1-based transaction of the job; 0: none
    LinkFault fault = LinkFault::BadChecksum;
    const uint8_t* file = nullptr;
    std::size_t fileSize = 0;
};

inline RouteCase DecodeRouteCase(const uint8_t* data, std::size_t size) {
    uint8_t head[kRouteCaseHeader] = {};
    for (std::size_t i = 0; i < kRouteCaseHeader && i < size; ++i) head[i] = data[i];
    RouteCase c;
    const auto length = static_cast<uint16_t>(head[0] | head[1] << 8);
    static constexpr int16_t kUnusable[4] = {0, -1, 503, 32767};
    c.maxData = length < 0x8000 ? static_cast<int16_t>(1 + length % 502) : kUnusable[length & 3];
    c.cancel = head[2];
    c.faultAt = head[3];
    c.fault = static_cast<LinkFault>(head[4] % 4);
    if (size > kRouteCaseHeader) {
        c.file = data + kRouteCaseHeader;
        c.fileSize = size - kRouteCaseHeader;
    }
    return c;
}

// The input bytes of a case, for the seed generator.
inline std::vector<uint8_t> RouteCaseBytes(uint16_t length, uint8_t cancel, uint8_t faultAt,
                                           LinkFault fault, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8), cancel,
                              faultAt, static_cast<uint8_t>(fault)};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

}  // namespace Corvane::Lumera::Fuzz
