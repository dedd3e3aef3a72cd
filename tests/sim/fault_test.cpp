// Each injected fault puts the documented bytes on the wire, applies to the transaction it was
// meant for, and changes memory only when the request reached the instrument.
#include "link/memory_map.h"
#include "sim_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

using Sim::Fault;

const std::vector<uint8_t> kBattery{80, 0, 0x04, 0x10};
const std::vector<uint8_t> kData{0x11, 0x22, 0x33};
constexpr uint32_t kArea = Address::MeasurementData + 0x30;

struct ReplyFaultCase {
    const char* name;
    Fault fault;
    bool write;
};

void PrintTo(const ReplyFaultCase& c, std::ostream* os) { *os << c.name; }

class ReplyFaultTest : public SimTest, public ::testing::WithParamInterface<ReplyFaultCase> {};

// The request of a case and the correct reply to it.
std::vector<uint8_t> RequestOf(const ReplyFaultCase& c) {
    return c.write ? WriteRequest(kArea, kData) : ReadRequest(Address::Battery, 4);
}

std::vector<uint8_t> CorrectReplyOf(const ReplyFaultCase& c) {
    return c.write ? Frame(1, kArea, 3) : Frame(0, Address::Battery, 4, kBattery);
}

TEST_P(ReplyFaultTest, PutsTheDocumentedBytesOnTheWireAndTheWriteIsApplied) {
    const ReplyFaultCase& c = GetParam();
    const std::vector<uint8_t> correct = CorrectReplyOf(c);
    sim.InjectFault(c.fault, sim.TransactionCount());
    ASSERT_TRUE(port->Send(RequestOf(c)));

    if (c.fault == Fault::CutReply) {
        // The first half, then nothing: the next reply follows right behind it.
        const std::size_t half = correct.size() / 2;
        ASSERT_TRUE(sim.WaitForTransactions(1, kDeadline));
        ASSERT_TRUE(port->Send(ReadRequest(Address::RecorderFormat, 2)));
        std::vector<uint8_t> expected(correct.begin(), correct.begin() + static_cast<long>(half));
        const auto next = Frame(0, Address::RecorderFormat, 2, std::vector<uint8_t>{11, 0});
        expected.insert(expected.end(), next.begin(), next.end());
        EXPECT_EQ(port->Receive(expected.size(), kDeadline), expected);
    } else {
        const auto got = port->Receive(correct.size(), kDeadline);
        ASSERT_EQ(got.size(), correct.size());  // the frame length the host expects
        const Reply r = ParseReply(got);
        const Reply ok = ParseReply(correct);
        EXPECT_EQ(r.checksumOk, c.fault != Fault::BadChecksum);
        EXPECT_EQ(r.comando != ok.comando, c.fault == Fault::WrongCommand);
        EXPECT_EQ(r.direccion != ok.direccion, c.fault == Fault::WrongAddress);
        EXPECT_EQ(r.cantidad != ok.cantidad, c.fault == Fault::WrongCount);
        EXPECT_EQ(r.datos, ok.datos);
        if (c.fault == Fault::BadChecksum) {
            EXPECT_EQ(LE(got, got.size() - 2, 2), (LE(correct, correct.size() - 2, 2) + 1) & 0xFFFF);
        }
    }

    const auto log = sim.Log();
    ASSERT_GE(log.size(), 1u);
    EXPECT_EQ(log[0].fault, c.fault);
    EXPECT_EQ(log[0].answered, c.fault != Fault::CutReply);
    if (c.write) {
        EXPECT_EQ(sim.memory().Read(kArea, 3), kData);
    }
    // The fault was used once.
    EXPECT_EQ(Read(Address::Battery, 4), kBattery);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ReplyFaultTest,
    ::testing::Values(ReplyFaultCase{"BadChecksumRead", Fault::BadChecksum, false},
                      ReplyFaultCase{"BadChecksumWrite", Fault::BadChecksum, true},
                      ReplyFaultCase{"WrongCommandRead", Fault::WrongCommand, false},
                      ReplyFaultCase{"WrongCommandWrite", Fault::WrongCommand, true},
                      ReplyFaultCase{"WrongAddressRead", Fault::WrongAddress, false},
                      ReplyFaultCase{"WrongAddressWrite", Fault::WrongAddress, true},
                      ReplyFaultCase{"WrongCountRead", Fault::WrongCount, false},
                      ReplyFaultCase{"WrongCountWrite", Fault::WrongCount, true},
                      ReplyFaultCase{"CutReplyRead", Fault::CutReply, false},
                      ReplyFaultCase{"CutReplyWrite", Fault::CutReply, true}),
    [](const ::testing::TestParamInfo<ReplyFaultCase>& param) { return std::string(param.param.name); });

TEST_F(SimTest, NoAnswerSendsNothingAndTheWriteIsLost) {
    sim.InjectFault(Fault::NoAnswer, 0);
    ExpectUnanswered(WriteRequest(kArea, kData));
    EXPECT_EQ(sim.Log()[0].fault, Fault::NoAnswer);
    EXPECT_EQ(sim.memory().Read(kArea, 3), std::vector<uint8_t>(3, 0));
}

TEST_F(SimTest, UnplugFaultClosesTheDeviceInsteadOfAnsweringAndTheWriteIsLost) {
    sim.InjectFault(Fault::Unplug, 0);
    ASSERT_TRUE(port->Send(WriteRequest(kArea, kData)));
    EXPECT_TRUE(port->Receive(10, kDeadline).empty());  // hung up without a byte
    EXPECT_FALSE(sim.Plugged());
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].fault, Fault::Unplug);
    EXPECT_FALSE(log[0].answered);
    EXPECT_EQ(sim.memory().Read(kArea, 3), std::vector<uint8_t>(3, 0));
    EXPECT_FALSE(HostPort(sim.DevicePath()).IsOpen());

    sim.Plug();
    port = std::make_unique<HostPort>(sim.DevicePath());
    ASSERT_TRUE(port->IsOpen());
    EXPECT_EQ(Read(Address::Battery, 4), kBattery);
}

TEST_F(SimTest, AFaultAppliesOnceAtItsLogIndexCountedFromClearLog) {
    sim.InjectFault(Fault::WrongAddress, 1);  // meets a request that is unanswered anyway
    sim.InjectFault(Fault::BadChecksum, 3);
    EXPECT_TRUE(Read(Address::Battery, 4));                   // 0
    ExpectUnanswered(ReadRequest(Address::Battery, 5));       // 1, then the identity probe is 2
    EXPECT_FALSE(ParseReply(Exchange(ReadRequest(Address::Battery, 4), 14)).checksumOk);  // 3
    EXPECT_TRUE(Read(Address::Battery, 4));                   // 4
    const auto log = sim.Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[1].fault, Fault::WrongAddress);
    EXPECT_FALSE(log[2].fault);
    EXPECT_EQ(log[3].fault, Fault::BadChecksum);
    EXPECT_FALSE(log[4].fault);

    sim.ClearLog();
    sim.InjectFault(Fault::NoAnswer, 0);
    ExpectUnanswered(ReadRequest(Address::Battery, 4));
    EXPECT_EQ(sim.Log()[0].fault, Fault::NoAnswer);
}

TEST_F(SimTest, APredicateFaultAppliesToTheNextMatchingTransactionOnly) {
    sim.InjectFaultWhen(Fault::WrongCount,
                        [](const Sim::Transaction& t) { return t.direccion == Address::Battery; });
    EXPECT_TRUE(Read(Address::Identity, 34));
    const auto faulted = Exchange(ReadRequest(Address::Battery, 4), 14);
    EXPECT_NE(ParseReply(faulted).cantidad, 4);
    EXPECT_EQ(Read(Address::Battery, 4), kBattery);

    sim.InjectFaultWhen(Fault::NoAnswer, [](const Sim::Transaction&) { return true; });
    sim.ClearFaults();
    EXPECT_EQ(Read(Address::Battery, 4), kBattery);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
