/*
 * Checks the validity tests for the three kinds of recorder record held in the host buffers, and
 * the checksum they rest on. Each table-driven test zeroes the buffers, lays in a record known to
 * be good, changes one thing, seals it again and compares the verdict with the expected one. The
 * buffers are shared by the whole process, so the zeroing has to come first in every round, or a
 * former case would leak into the next. Sealing has to come after the change, otherwise a refusal
 * could stem from the stale checksum instead of the changed field.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/recorder_buffers.h"
#include "recorder/checks.h"
#include "service/default_service.h"

namespace Corvane::Lumera {
namespace {

// The record checksum, from the definition: the 16-bit sum of every byte before the last two.
template <class Record>
void Seal(Record& r) {
    // Works on the raw bytes, so the checksum has to be the record's last two bytes. They stay out
    // of the sum, which lets a record that is already sealed be sealed again with the same result.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 2 < sizeof r; ++i) sum += bytes[i];
    r.checksum = static_cast<uint16_t>(sum % 65'536);
}

class RecorderChecks : public ::testing::Test {
protected:
    // The table tests also call this by hand at the top of each round, since gtest runs it only
    // once per test.
    void SetUp() override { std::memset(&Recorder(), 0, sizeof(RecorderBuffers)); }

    static void ValidIndex() {
        strAnlSdIdx& idx = Recorder().m_AnlIdx;
        idx.signature = 10;
        idx.count = 3;
        idx.packetCount = 9;
        Seal(idx);
    }
    static void ValidRegister() {
        strRegSaveHdr& hdr = Recorder().m_RegHdr;
        hdr.signature = 10;
        hdr.channelCount = 2;
        hdr.channelCode[0] = 2;
        hdr.channelCode[1] = 1;
        hdr.intervalMs = 1000;
        hdr.date = 12'345;
        // A non-zero value here, and in the status record's spare below, makes the valid case fail
        // if the check ever starts to demand zeros. Both bytes still count in the checksum.
        hdr.spare = 0xEE;  // not looked at
        Seal(hdr);
        strRegSaveSts& sts = Recorder().m_RegSts;
        sts.count = 500;
        sts.qtyLevel[0][0] = 1.0f;
        sts.spare[3] = 0x77;
        Seal(sts);
    }
    static void ValidOds(int k) {
        // Fills only slot k; the other slots keep the zeros from SetUp and so count as absent.
        strOdsEnyHeader& h = Recorder().m_OdsHdr[k];
        h.signature = 10;
        h.speed = 1480.0f;
        h.date = 99;
        h.count = 12;
        Seal(h);
    }
};

// A change to a valid record (resealed unless the case is about the checksum) and the verdict.
template <class Record>
struct Case {
    const char* what;
    std::function<void(Record&)> change;
    bool valid;
    // False keeps Seal from repairing a checksum that the change has just spoiled, and from
    // touching a record that was wiped.
    bool reseal = true;
};

TEST_F(RecorderChecks, AnalysisIndex) {
    // The wiped record has a matching checksum, as the sum of zeros is 0, so its refusal has to
    // come from the fields. The packet count is refused only at 0: -1 passes here.
    const std::vector<Case<strAnlSdIdx>> cases = {
        {"valid", [](strAnlSdIdx&) {}, true},
        {"512 analyses", [](strAnlSdIdx& r) { r.count = 512; }, true},
        {"1 analysis", [](strAnlSdIdx& r) { r.count = 1; }, true},
        {"negative packet count", [](strAnlSdIdx& r) { r.packetCount = -1; }, true},
        {"513 analyses", [](strAnlSdIdx& r) { r.count = 513; }, false},
        {"no analyses", [](strAnlSdIdx& r) { r.count = 0; }, false},
        {"no packets", [](strAnlSdIdx& r) { r.packetCount = 0; }, false},
        {"signature 11", [](strAnlSdIdx& r) { r.signature = 11; }, false},
        {"checksum off by one", [](strAnlSdIdx& r) { ++r.checksum; }, false, false},
        {"erased", [](strAnlSdIdx& r) { std::memset(&r, 0, sizeof r); }, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ValidIndex();
        c.change(Recorder().m_AnlIdx);
        if (c.reseal) Seal(Recorder().m_AnlIdx);
        EXPECT_EQ(LMRAnlIdxCheck(Recorder()), c.valid) << c.what;
        EXPECT_EQ(LMRAnlIdxCheck(Recorder()), c.valid)
            << c.what << " (again: the check changes nothing)";
    }
}

TEST_F(RecorderChecks, RegisterHeaderAndStatus) {
    using H = strRegSaveHdr;
    using S = strRegSaveSts;
    // One change may touch both records, because the register counts as valid only if header and
    // status both hold.
    struct RegCase {
        const char* what;
        std::function<void(H&, S&)> change;
        bool valid;
    };
    // Both channel codes are judged even when channelCount is 1, so a code of 3 in the unused
    // second place still refuses the register. Codes 0, 1 and 2 pass.
    const std::vector<RegCase> cases = {
        {"valid", [](H&, S&) {}, true},
        {"36,000 records", [](H&, S& s) { s.count = 36'000; }, true},
        {"36,001 records", [](H&, S& s) { s.count = 36'001; }, false},
        {"no records", [](H&, S& s) { s.count = 0; }, false},
        {"one channel", [](H& h, S&) { h.channelCount = 1; }, true},
        {"no channel", [](H& h, S&) { h.channelCount = 0; }, false},
        {"three channels", [](H& h, S&) { h.channelCount = 3; }, false},
        {"channel 1 code 3", [](H& h, S&) { h.channelCode[0] = 3; }, false},
        {"channel 2 code 3 with one channel", [](H& h, S&) { h.channelCount = 1; h.channelCode[1] = 3; }, false},
        {"codes 0", [](H& h, S&) { h.channelCode[0] = h.channelCode[1] = 0; }, true},
        {"interval 0", [](H& h, S&) { h.intervalMs = 0; }, false},
        {"interval 300", [](H& h, S&) { h.intervalMs = 300; }, false},
        {"interval 10001", [](H& h, S&) { h.intervalMs = 10'001; }, false},
        {"header signature 0", [](H& h, S&) { h.signature = 0; }, false},
    };
    for (const RegCase& c : cases) {
        SetUp();
        ValidRegister();
        c.change(Recorder().m_RegHdr, Recorder().m_RegSts);
        Seal(Recorder().m_RegHdr);
        Seal(Recorder().m_RegSts);
        EXPECT_EQ(LMRRegCheck(Recorder()), c.valid) << c.what;
    }
    // The complete list of intervals expected to pass; 300 in the table above lies between two of
    // them and is refused, so a plain range test would not do.
    for (const int ms : {100, 200, 500, 1000, 2000, 5000, 10000}) {
        SetUp();
        ValidRegister();
        Recorder().m_RegHdr.intervalMs = static_cast<uint16_t>(ms);
        Seal(Recorder().m_RegHdr);
        EXPECT_TRUE(LMRRegCheck(Recorder())) << ms;
    }
    SetUp();
    ValidRegister();
    // Spoiled after sealing and not sealed again, so the fields are all good and only the checksum
    // can cause the refusal. The status record gets the same treatment below.
    ++Recorder().m_RegHdr.checksum;
    EXPECT_FALSE(LMRRegCheck(Recorder())) << "header checksum";
    SetUp();
    ValidRegister();
    ++Recorder().m_RegSts.checksum;
    EXPECT_FALSE(LMRRegCheck(Recorder())) << "status checksum";
    SetUp();
    EXPECT_FALSE(LMRRegCheck(Recorder())) << "erased";
}

TEST_F(RecorderChecks, OdsTestHeader) {
    // A speed that is not a number passes, since every ordered comparison with it is false: the
    // check has to reject what is below 60 or above 72,000. Rewritten as "at least 60 and at most
    // 72,000" it would refuse that case and break this test.
    const std::vector<Case<strOdsEnyHeader>> cases = {
        {"valid", [](strOdsEnyHeader&) {}, true},
        {"3,025 measurements", [](strOdsEnyHeader& h) { h.count = 3'025; }, true},
        {"3,026 measurements", [](strOdsEnyHeader& h) { h.count = 3'026; }, false},
        {"no measurements", [](strOdsEnyHeader& h) { h.count = 0; }, false},
        {"speed 60.0", [](strOdsEnyHeader& h) { h.speed = 60.0f; }, true},
        {"speed 72000.0", [](strOdsEnyHeader& h) { h.speed = 72000.0f; }, true},
        {"speed 59.9", [](strOdsEnyHeader& h) { h.speed = 59.9f; }, false},
        {"speed 72000.5", [](strOdsEnyHeader& h) { h.speed = 72000.5f; }, false},
        {"speed -inf", [](strOdsEnyHeader& h) { h.speed = -std::numeric_limits<float>::infinity(); }, false},
        {"speed not a number", [](strOdsEnyHeader& h) { h.speed = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"signature 9", [](strOdsEnyHeader& h) { h.signature = 9; }, false},
        {"checksum off by one", [](strOdsEnyHeader& h) { --h.checksum; }, false, false},
    };
    for (const auto& c : cases) {
        SetUp();
        ValidOds(4);
        c.change(Recorder().m_OdsHdr[4]);
        if (c.reseal) Seal(Recorder().m_OdsHdr[4]);
        EXPECT_EQ(LMROdsCheck(Recorder(), 4), c.valid) << c.what;
    }
}

TEST_F(RecorderChecks, EachOdsTestIsJudgedByItself) {
    ValidOds(0);
    ValidOds(4);
    ValidOds(9);
    // Slot 4 goes one past the limit of 3,025 and is sealed again, so it drops out on its count
    // while its neighbours 0 and 9 stay present.
    Recorder().m_OdsHdr[4].count = 3'026;
    Seal(Recorder().m_OdsHdr[4]);
    std::vector<int> present;
    for (int k = 0; k < 10; ++k) {
        if (LMROdsCheck(Recorder(), k)) present.push_back(k);
    }
    EXPECT_EQ(present, (std::vector<int>{0, 9}));
    // Header k lies at byte 17 * k of the area.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&Recorder().m_OdsHdr[9]) -
                  reinterpret_cast<const uint8_t*>(Recorder().m_OdsHdr), 153);
    // Indexes outside 0 to 9 give false.
    EXPECT_FALSE(LMROdsCheck(Recorder(), -1));
    EXPECT_FALSE(LMROdsCheck(Recorder(), 10));
}

TEST(RecordChecksum, WrapsModulo65536) {
    // 275 summed bytes making 70,000, then the two checksum bytes.
    std::vector<uint8_t> bytes(277, 0);
    for (std::size_t i = 0; i < 274; ++i) bytes[i] = 255;
    // 274 * 255 is 69,870, so this byte is 130 and the total 70,000; less 65,536 that leaves
    // 4,464.
    bytes[274] = 70'000 - 274 * 255;
    EXPECT_EQ(CheckSum(bytes.data(), static_cast<uint32_t>(bytes.size())), 4'464);
}

}  // namespace
}  // namespace Corvane::Lumera
