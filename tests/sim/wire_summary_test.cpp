// What a log of transactions put on the wire: frame bytes both ways, at each one's bit rate;
// nothing for a reply that was not sent; the summary line reads back.
#include <gtest/gtest.h>

#include "frame.h"
#include "wire_summary.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Transaction;

Transaction Tx(uint16_t comando, uint16_t cantidad, uint32_t bitRate, bool answered) {
    Transaction tx;
    tx.comando = comando;
    tx.cantidad = cantidad;
    if (comando == Sim::kWrite) tx.datos.assign(cantidad, 0);
    tx.bitRate = bitRate;
    tx.answered = answered;
    return tx;
}

TEST(WireSummary, CountsBothFramesOfEachTransactionAtItsBitRate) {
    const std::vector<Transaction> log = {
        Tx(Sim::kRead, 502, 3'000'000, true),   // 10 + 512
        Tx(Sim::kWrite, 502, 3'000'000, true),  // 512 + 10
        Tx(Sim::kWrite, 4, 230'400, true),      // 14 + 10
        Tx(Sim::kRead, 34, 230'400, false),     // 10, no reply
    };
    const Sim::WireSummary s = Sim::SummariseWire(log);
    EXPECT_EQ(s.transactions, 4u);
    EXPECT_EQ(s.requestBytes, 10u + 512 + 14 + 10);
    EXPECT_EQ(s.replyBytes, 512u + 10 + 10);
    EXPECT_NEAR(s.wireSeconds, 1044 * 10 / 3e6 + 34 * 10 / 230400.0, 1e-9);

    const Sim::WireSummary job = s - Sim::SummariseWire({log.begin(), log.begin() + 2});
    EXPECT_EQ(job.transactions, 2u);
    EXPECT_EQ(job.requestBytes, 24u);
    EXPECT_EQ(job.replyBytes, 10u);
}

TEST(WireSummary, TheLineReadsBackAndAnythingElseIsRefused) {
    Sim::WireSummary s;
    s.transactions = 58'123;
    s.requestBytes = 581'230;
    s.replyBytes = 29'000'000'123ULL;
    s.wireSeconds = 98.765432;
    const auto back = Sim::ParseWireSummary(Sim::FormatWireSummary(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->transactions, s.transactions);
    EXPECT_EQ(back->requestBytes, s.requestBytes);
    EXPECT_EQ(back->replyBytes, s.replyBytes);
    EXPECT_NEAR(back->wireSeconds, s.wireSeconds, 1e-6);
    for (const char* bad : {"", "/dev/pts/3", "transactions=1 request_bytes=2", "transactions=x request_bytes=1 reply_bytes=1 wire_us=1"})
        EXPECT_FALSE(Sim::ParseWireSummary(bad)) << bad;
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
