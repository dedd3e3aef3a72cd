// The instrument's bit rate: 230400 after a plug, 3000000 after the bit-rate write when its
// firmware allows, back to 230400 when the host comes again at that rate; a request at any
// other rate goes unanswered.
#include "link/memory_map.h"
#include "sim_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

const std::vector<uint8_t> kFast{0xC0, 0xC6, 0x2D, 0x00};  // 3000000

class BitRateTest : public SimTest {
protected:
    void UseFirmware(int16_t version) {
        SlaveID id = sim.Identity();
        id.firmwareVersion = version;
        sim.SetIdentity(id);
    }

    // A request at the port's present rate that must go unanswered; the port then returns to
    // 230400 to prove that no reply was on its way.
    void ExpectUnansweredAt(uint32_t rate) {
        ASSERT_TRUE(port->SetBitRate(rate));
        const std::size_t before = sim.TransactionCount();
        ASSERT_TRUE(port->Send(ReadRequest(Address::Battery, 4)));
        ASSERT_TRUE(sim.WaitForTransactions(before + 1, kDeadline));
        const Sim::Transaction t = sim.Log()[before];
        EXPECT_FALSE(t.answered);
        EXPECT_EQ(t.bitRate, rate);
        ASSERT_TRUE(port->SetBitRate(230400));
    }
};

TEST_F(BitRateTest, Firmware30SwitchesAfterTheAcknowledgementAndFallsBackWhenTheHostDoes) {
    UseFirmware(30);
    EXPECT_EQ(sim.BitRate(), 230400u);
    ASSERT_TRUE(Write(Address::BitRate, kFast));  // acknowledged at the old rate
    EXPECT_EQ(sim.memory().BitRateRegister(), 3000000u);

    ASSERT_TRUE(port->SetBitRate(3000000));
    EXPECT_TRUE(Read(Address::Battery, 4));
    EXPECT_EQ(sim.BitRate(), 3000000u);
    EXPECT_EQ(sim.Log().back().bitRate, 3000000u);

    // The host reopens at 230400: the instrument follows and answers that very request.
    ASSERT_TRUE(port->SetBitRate(230400));
    EXPECT_TRUE(Read(Address::Battery, 4));
    EXPECT_EQ(sim.BitRate(), 230400u);
    // ... and no longer hears 3000000 until told again.
    ExpectUnansweredAt(3000000);
    EXPECT_TRUE(Read(Address::Identity, 34));
}

TEST_F(BitRateTest, Firmware29AcknowledgesTheWriteAndStaysAt230400) {
    UseFirmware(29);
    ASSERT_TRUE(Write(Address::BitRate, kFast));
    EXPECT_EQ(sim.BitRate(), 230400u);
    ExpectUnansweredAt(3000000);
    EXPECT_TRUE(Read(Address::Identity, 34));
}

TEST_F(BitRateTest, ARequestAtAnotherRateIsLoggedAndUnanswered) {
    ExpectUnansweredAt(115200);
    EXPECT_TRUE(Read(Address::Identity, 34));
    // The instrument that runs fast does not take 115200 for a reopening either.
    ASSERT_TRUE(Write(Address::BitRate, kFast));
    ASSERT_TRUE(port->SetBitRate(3000000));
    ExpectUnansweredAt(115200);
    EXPECT_EQ(sim.BitRate(), 3000000u);
}

TEST_F(BitRateTest, APlugStartsAt230400) {
    ASSERT_TRUE(Write(Address::BitRate, kFast));
    ASSERT_TRUE(port->SetBitRate(3000000));
    ASSERT_TRUE(Read(Address::Battery, 4));
    sim.Unplug();
    sim.Plug();
    EXPECT_EQ(sim.BitRate(), 230400u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
