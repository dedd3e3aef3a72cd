// What the route download must do with a route file, worked out apart from the library's code:
// its result, every write it makes in order (address and data), and the progress it raises.
#pragma once

#include <cstdint>
#include <vector>

#include "route_case.h"

namespace Corvane::Lumera::Fuzz {

inline constexpr uint32_t kClockAddress = 10;

struct ExpectedWrite {
    uint32_t address = 0;
    std::vector<uint8_t> data;  // for the clock: empty, the time is checked apart
};

struct DownloadExpectation {
    int32_t result = 0;  // EResult value
    std::vector<ExpectedWrite> writes;  // every write attempted, the failing one included
    std::vector<int32_t> progress;
};

DownloadExpectation ModelDownload(const RouteCase& c);

}  // namespace Corvane::Lumera::Fuzz
