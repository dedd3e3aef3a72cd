#include "wire_summary.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "frame.h"

namespace Corvane::Lumera::Sim {

WireSummary WireSummary::operator-(const WireSummary& earlier) const {
    WireSummary d;
    d.transactions = transactions - earlier.transactions;
    d.requestBytes = requestBytes - earlier.requestBytes;
    d.replyBytes = replyBytes - earlier.replyBytes;
    d.wireSeconds = wireSeconds - earlier.wireSeconds;
    return d;
}

WireSummary SummariseWire(const std::vector<Transaction>& log) {
    WireSummary s;
    for (const Transaction& tx : log) {
        const uint64_t request = kFrameOverhead + (tx.comando == kWrite ? tx.datos.size() : 0);
        const uint64_t reply = !tx.answered ? 0 : kFrameOverhead + (tx.comando == kRead ? tx.cantidad : 0u);
        ++s.transactions;
        s.requestBytes += request;
        s.replyBytes += reply;
        if (tx.bitRate != 0) s.wireSeconds += static_cast<double>((request + reply) * 10) / tx.bitRate;
    }
    return s;
}

std::string FormatWireSummary(const WireSummary& s) {
    char line[160];
    std::snprintf(line, sizeof line, "transactions=%zu request_bytes=%" PRIu64 " reply_bytes=%" PRIu64 " wire_us=%.0f",
                  s.transactions, s.requestBytes, s.replyBytes, s.wireSeconds * 1e6);
    return line;
}

std::optional<WireSummary> ParseWireSummary(std::string_view line) {
    const std::string text(line);
    WireSummary s;
    double wireUs = 0;
    if (std::sscanf(text.c_str(), "transactions=%zu request_bytes=%" SCNu64 " reply_bytes=%" SCNu64 " wire_us=%lf",
                    &s.transactions, &s.requestBytes, &s.replyBytes, &wireUs) != 4 ||
        !std::isfinite(wireUs))
        return std::nullopt;
    s.wireSeconds = wireUs * 1e-6;
    return s;
}

}  // namespace Corvane::Lumera::Sim
