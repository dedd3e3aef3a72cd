// The transaction layer against the simulator over a real pseudo-terminal: exact frames, every
// reply check, and the destination left untouched when a transaction fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "formats/wire_records.h"
#include "link/connection.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "platform/ftdi.h"
#include "service/default_service.h"
#include "simulator.h"

namespace Corvane::Lumera {
namespace {

using Sim::Fault;

// The link opened as the connection engine opens it, without the service's threads.
class ProtocolTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        FtSetDevicePath(sim.DevicePath());
        ASSERT_TRUE(LinkOpen(Link()));
    }
    void TearDown() override {
        LinkClose(Link());
        sim.Stop();
    }

    // Reopens the device, as the connection engine does after a failure.
    void Reopen() {
        LinkClose(Link());
        ASSERT_TRUE(LinkOpen(Link()));
    }

    Sim::Simulator sim;
};

TEST_F(ProtocolTest, ReadRequestAndReplyAreExact) {
    SlaveID id;
    ASSERT_TRUE(RWCRead(Link(), Address::Identity, sizeof id, &id));
    EXPECT_EQ(id.maxData, 502);
    EXPECT_STREQ(id.hardwareName, "LMR-SIM");

    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].comando, 0);
    EXPECT_EQ(log[0].direccion, 1u);
    EXPECT_EQ(log[0].cantidad, 34);
    EXPECT_TRUE(log[0].datos.empty());
}

TEST_F(ProtocolTest, WriteRequestCarriesTheDataAndReadsBack) {
    std::array<uint8_t, 502> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(RWCWrite(Link(), Address::AnalysisTable + 16, out.size(), out.data()));
    std::array<uint8_t, 502> in{};
    ASSERT_TRUE(RWCRead(Link(), Address::AnalysisTable + 16, in.size(), in.data()));
    EXPECT_EQ(in, out);

    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].comando, 1);
    EXPECT_EQ(log[0].direccion, Address::AnalysisTable + 16);
    EXPECT_EQ(log[0].cantidad, 502);
    EXPECT_EQ(log[0].datos, std::vector<uint8_t>(out.begin(), out.end()));
}

TEST_F(ProtocolTest, ZeroByteReadIsAFullTransaction) {
    uint8_t untouched = 0xAB;
    EXPECT_TRUE(RWCRead(Link(), Address::AnalysisTable, 0, &untouched));
    EXPECT_EQ(untouched, 0xAB);
    ASSERT_EQ(sim.TransactionCount(), 1u);
    EXPECT_EQ(sim.Log()[0].cantidad, 0);
}

TEST_F(ProtocolTest, CountAbove502IsRefusedBeforeSending) {
    std::array<uint8_t, 503> buf{};
    EXPECT_FALSE(RWCRead(Link(), Address::AnalysisTable, 503, buf.data()));
    EXPECT_FALSE(RWCWrite(Link(), Address::AnalysisTable, 503, buf.data()));
    // A transaction after them still works, so nothing was sent.
    EXPECT_TRUE(RWCRead(Link(), Address::AnalysisTable, 502, buf.data()));
    EXPECT_EQ(sim.TransactionCount(), 1u);
}

TEST_F(ProtocolTest, NoDeviceFails) {
    LinkClose(Link());
    uint32_t clock = 7;
    EXPECT_FALSE(RWCRead(Link(), Address::Clock, 4, &clock));
    EXPECT_FALSE(RWCWrite(Link(), Address::Clock, 4, &clock));
    EXPECT_EQ(clock, 7u);
    Reopen();
}

// Each rejected reply leaves the destination as it was; the next transaction (after the reopen
// the connection engine would do) succeeds again.
TEST_F(ProtocolTest, EveryReplyCheckRejectsAndLeavesTheDestinationUntouched) {
    const std::array<uint8_t, 8> pattern{1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(RWCWrite(Link(), Address::PointTable, pattern.size(), pattern.data()));
    for (Fault fault : {Fault::BadChecksum, Fault::WrongCommand, Fault::WrongAddress,
                        Fault::WrongCount, Fault::CutReply, Fault::NoAnswer}) {
        SCOPED_TRACE(static_cast<int>(fault));
        sim.InjectFault(fault, sim.TransactionCount());
        std::array<uint8_t, 8> dst;
        dst.fill(0xEE);
        EXPECT_FALSE(RWCRead(Link(), Address::PointTable, dst.size(), dst.data()));
        EXPECT_EQ(dst, (std::array<uint8_t, 8>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
        Reopen();
        ASSERT_TRUE(RWCRead(Link(), Address::PointTable, dst.size(), dst.data()));
        EXPECT_EQ(dst, pattern);
    }
}

TEST_F(ProtocolTest, WriteAcknowledgementChecks) {
    const uint32_t value = 42;
    for (Fault fault : {Fault::BadChecksum, Fault::WrongCommand, Fault::WrongAddress,
                        Fault::WrongCount, Fault::CutReply, Fault::NoAnswer}) {
        SCOPED_TRACE(static_cast<int>(fault));
        sim.InjectFault(fault, sim.TransactionCount());
        EXPECT_FALSE(RWCWrite(Link(), Address::PointTable, sizeof value, &value));
        Reopen();
        EXPECT_TRUE(RWCWrite(Link(), Address::PointTable, sizeof value, &value));
    }
}

TEST_F(ProtocolTest, UnpluggedDeviceFailsWithoutHanging) {
    sim.Unplug();
    uint32_t clock = 0;
    EXPECT_FALSE(RWCRead(Link(), Address::Clock, 4, &clock));
    EXPECT_FALSE(RWCWrite(Link(), Address::Clock, 4, &clock));
    sim.Plug();
    Reopen();
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
}

TEST(RecordHelpers, CheckSum) {
    const uint8_t two[2] = {0xFF, 0xFF};
    EXPECT_EQ(CheckSum(two, 2), 0);
    EXPECT_EQ(CheckSum(two, 0), 0);
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0x99, 0x99};
    EXPECT_EQ(CheckSum(ten, 10), 36);
    // A record whose bytes sum to 65,536 has checksum 0; to 70,000, 4,464.
    std::vector<uint8_t> wraps(260, 0);
    std::fill(wraps.begin(), wraps.begin() + 257, 255);  // 65,535
    wraps[257] = 1;                                         // 65,536
    EXPECT_EQ(CheckSum(wraps.data(), 260), 0);
    std::vector<uint8_t> big(277, 0);
    std::fill(big.begin(), big.begin() + 274, 255);  // 69,870
    big[274] = 130;                                   // 70,000
    EXPECT_EQ(CheckSum(big.data(), 277), 4464);
}

TEST(RecordHelpers, U24) {
    struct Case { std::array<uint8_t, 3> bytes; int32_t value; };
    for (const Case& c : {Case{{0xFF, 0xFF, 0xFF}, -1}, Case{{0x80, 0x00, 0x00}, -8388608},
                          Case{{0x7F, 0xFF, 0xFF}, 8388607}, Case{{0x00, 0x01, 0x00}, 256}}) {
        strU24 u;
        std::memcpy(u.b, c.bytes.data(), 3);
        EXPECT_EQ(word2long(u), c.value);
        strU24 back{};
        long2word(back, c.value);
        EXPECT_EQ(std::memcmp(back.b, c.bytes.data(), 3), 0);
    }
    strU24 u{};
    long2word(u, 16777216);
    EXPECT_EQ(u.b[0] | u.b[1] | u.b[2], 0);
}

}  // namespace
}  // namespace Corvane::Lumera
