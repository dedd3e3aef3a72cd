// The time a run of bytes takes on a serial wire: 10 bits a byte (start, 8 data, stop).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Corvane::Lumera::Sim {

using WireClock = std::chrono::steady_clock;

inline std::chrono::nanoseconds WireTime(std::size_t bytes, uint32_t bitRate) {
    if (bitRate == 0) return std::chrono::nanoseconds{0};
    return std::chrono::nanoseconds{static_cast<int64_t>(uint64_t{bytes} * 10'000'000'000ULL / bitRate)};
}

}  // namespace Corvane::Lumera::Sim
