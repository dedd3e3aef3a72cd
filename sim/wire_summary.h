// What the served transactions put on the wire: their count, the bytes of their request and
// reply frames, and the time those bytes take at 10 bits a byte at the host's bit rate. The time
// is the physical limit of a job: no link can carry its frames faster.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transaction.h"

namespace Corvane::Lumera::Sim {

struct WireSummary {
    std::size_t transactions = 0;
    uint64_t requestBytes = 0;  // every request heard, answered or not
    uint64_t replyBytes = 0;    // whole replies sent (a faulted reply counts nothing)
    double wireSeconds = 0;     // both frames of each transaction at its bit rate

    WireSummary operator-(const WireSummary& earlier) const;
};

WireSummary SummariseWire(const std::vector<Transaction>& log);

// One line, "transactions=N request_bytes=N reply_bytes=N wire_us=N", and back.
std::string FormatWireSummary(const WireSummary& summary);
std::optional<WireSummary> ParseWireSummary(std::string_view line);

}  // namespace Corvane::Lumera::Sim
