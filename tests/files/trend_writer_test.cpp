/*
 * Runs LmrWriteTendencia on a filled recording and compares Trend.DSF byte for byte with content
 * built here. SetUp and Fill supply the records, Levels decides which sources count as recorded,
 * and Expected lays out the points and curves that a test lists, taking the values from the same
 * buffers. A source gets a curve only if its level is above zero, and a point appears only if it
 * has a curve. Expected reads the record buffer when called, so the records must not change
 * between writing and comparing.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/recorder_buffers.h"
#include "files/writers.h"
#include "service/default_service.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

// NaN fails every ordered comparison, so as a level it must count as not recorded.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kVector1 = 5, kVector2 = 6, kTrigger = 7;  // sources after quantities 0 to 4

// One expected curve: its point position, variable code and where its values come from.
struct Crv {
    // Position among the points present in the file, not the channel: when only channel 2 is
    // recorded, its point is 0.
    uint16_t point;
    int8_t variable;
    // Not used for the trigger, which belongs to no channel.
    int channel;  // 0-based
    int source;   // quantity 0 to 4, kVector1, kVector2 or kTrigger
};

class TrendWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        Recorder().m_RegHdr.channelCount = 2;
        Recorder().m_RegHdr.intervalMs = 100;
        Recorder().m_RegHdr.date = kLeapDay;
        // Seven records are enough for every quantity, both vectors and the trigger to have at
        // least one invalid entry.
        Fill(7);
    }

    // Distinct values everywhere, with some entries marked invalid.
    static void Fill(uint16_t count) {
        Recorder().m_RegSts.count = count;
        for (uint32_t r = 0; r < count; ++r) {
            strDynVariables& v = Recorder().m_RegBuffer[r];
            for (int c = 0; c < 2; ++c) {
                for (int q = 0; q < 5; ++q) {
                    // The shift by c + q puts the invalid entries at different records: channel 0
                    // has quantity 0 invalid at record 3 and quantity 1 at record 2. Together with
                    // the -1 and 2 used below, it shows that any status other than 0 means
                    // invalid.
                    v.qty[c][q].status = (r + static_cast<uint32_t>(c + q)) % 4 == 3 ? 1 : 0;
                    // Channel 1, quantity 3, record 2 holds 1302.25, so a mixed-up channel,
                    // quantity or record shows in the value.
                    v.qty[c][q].value = static_cast<float>(1000 * c + 100 * q) + static_cast<float>(r) + 0.25f;
                }
                v.vector[c].status = r % 5 == 4 ? -1 : 0;
                v.vector[c].value1 = static_cast<float>(r) * 1.5f + static_cast<float>(c);
                v.vector[c].value2 = -static_cast<float>(r) - 0.5f;
                // The files hold only value1 and value2, so a 3.0 in a vector's curve would point
                // to the wrong field.
                v.vector[c].value3 = 3.0f;
            }
            v.trigger.status = r % 3 == 2 ? 2 : 0;
            v.trigger.value = static_cast<float>(r) * 0.125f;
        }
    }

    // An invalid entry becomes 0 and keeps its place, so each curve has one value per record and
    // the time axis stays even.
    static float Value(const Crv& crv, uint32_t r) {
        const strDynVariables& v = Recorder().m_RegBuffer[r];
        switch (crv.source) {
            case kVector1: return v.vector[crv.channel].status == 0 ? v.vector[crv.channel].value1 : 0.0f;
            case kVector2: return v.vector[crv.channel].status == 0 ? v.vector[crv.channel].value2 : 0.0f;
            case kTrigger: return v.trigger.status == 0 ? v.trigger.value : 0.0f;
            default: {
                const strDynEntry& e = v.qty[crv.channel][crv.source];
                return e.status == 0 ? e.value : 0.0f;
            }
        }
    }

    static Bytes Expected(const std::vector<std::string>& points, const std::vector<Crv>& curves, float interval) {
        const uint16_t count = Recorder().m_RegSts.count;
        Bytes b;
        b.text("DSF", 4).u16(100).text("TRD", 4).i32(0);
        // The MED length, 4, covers the two 16-bit counts. Block lengths leave out the 8 bytes of
        // tag and length.
        b.block("MED", 4).u16(static_cast<uint32_t>(points.size())).u16(static_cast<uint32_t>(curves.size()));
        // 53 is the 50-byte name plus 2 and 1 bytes.
        for (const std::string& name : points) b.block("PNT", 53).text(name, 50).u16(0).u8(0);
        for (const Crv& crv : curves) {
            // 71 is 2 + 1 + 60 + 4 + 4, the fields before the values; seven records add 28 and
            // make the length 99.
            b.block("CRV", 71 + 4 * std::size_t{count}).u16(crv.point).u8(static_cast<uint8_t>(crv.variable));
            b.zeros(60).f32(interval).i32(count);
            for (uint32_t r = 0; r < count; ++r) b.f32(Value(crv, r));
        }
        // The date block comes last and matches the kLeapDay that SetUp puts in the header.
        return b.append(LeapDayFch());
    }

    // Takes the five quantity levels in order; a shorter list would be read past its end.
    static void Levels(int c, std::vector<float> quantities, float vector) {
        for (int q = 0; q < 5; ++q) Recorder().m_RegSts.qtyLevel[c][q] = quantities[static_cast<std::size_t>(q)];
        Recorder().m_RegSts.vectorLevel[c] = vector;
    }
};

TEST_F(TrendWriter, CurvesOfRecordedLevelsOnly) {
    // Only quantities 0 and 3 are above zero here. They become variable codes 1 and 4, while the
    // zero, NaN and negative levels give no curve.
    Levels(0, {1.0f, 0.0f, kNaN, 2.0f, -1.0f}, 0.0f);
    Levels(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 5.0f);
    Recorder().m_RegSts.triggerLevel = kNaN;
    ASSERT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    EXPECT_EQ(Jobs().m_UpLoadCount, 1);
    EXPECT_STREQ(Jobs().m_FileName, In("Trend.DSF").c_str());

    // The milliseconds are scaled in float, and the next line confirms that this gives exactly
    // 0.1f, since the files are compared bit for bit.
    const float interval = 100.0f * 0.001f;
    EXPECT_EQ(interval, 0.1f);
    const Bytes expect = Expected({"CANAL 1", "CANAL 2"}, {{0, 1, 0, 0}, {0, 4, 0, 3}, {1, 12, 1, kVector1}, {1, 13, 1, kVector2}}, interval);
    EXPECT_EQ(ReadFile(In("Trend.DSF")), expect.data());
}

struct LayoutCase {
    const char* what;
    uint8_t channelCount;
    std::vector<float> qty1, qty2;
    float vector1, vector2, trigger;
    std::vector<std::string> points;
    std::vector<Crv> curves;
};

TEST_F(TrendWriter, PointsAndCurvesFollowTheLevels) {
    const std::vector<float> none(5, 0.0f);
    // Points come in the order channel 1, channel 2, trigger, and those absent leave no gap: the
    // trigger is point 0 alone, 1 after one channel and 2 after both. Within a channel the
    // quantities precede the two vector curves. Quantity 4 has variable code 6, and even a level
    // of 1e-30 counts as recorded.
    const LayoutCase cases[] = {
        {"one channel: channel 2's levels ignored", 1, {0, 3, 0, 0, 0}, {1, 1, 1, 1, 1}, 0, 1, 1,
         {"CANAL 1", "TRIGGER"}, {{0, 2, 0, 1}, {1, 11, 0, kTrigger}}},
        {"vector only", 2, none, none, 0.5f, 0, 0, {"CANAL 1"}, {{0, 12, 0, kVector1}, {0, 13, 0, kVector2}}},
        {"trigger only", 2, none, none, 0, 0, 1e-30f, {"TRIGGER"}, {{0, 11, 0, kTrigger}}},
        {"channel 2 only", 2, none, {0, 0, 0, 0, 9}, 0, 0, 0, {"CANAL 2"}, {{0, 6, 1, 4}}},
        {"everything", 2, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, 1, 1, 1, {"CANAL 1", "CANAL 2", "TRIGGER"},
         {{0, 1, 0, 0}, {0, 2, 0, 1}, {0, 3, 0, 2}, {0, 4, 0, 3}, {0, 6, 0, 4}, {0, 12, 0, kVector1}, {0, 13, 0, kVector2},
          {1, 1, 1, 0}, {1, 2, 1, 1}, {1, 3, 1, 2}, {1, 4, 1, 3}, {1, 6, 1, 4}, {1, 12, 1, kVector1}, {1, 13, 1, kVector2},
          {2, 11, 0, kTrigger}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        // Case one sets levels for channel 2 as well, and only this count keeps them out of the
        // file.
        Recorder().m_RegHdr.channelCount = c.channelCount;
        Recorder().m_RegHdr.intervalMs = 10000;
        Levels(0, c.qty1, c.vector1);
        Levels(1, c.qty2, c.vector2);
        Recorder().m_RegSts.triggerLevel = c.trigger;
        ASSERT_TRUE(LmrWriteTendencia(DefaultJobContext()));
        EXPECT_EQ(ReadFile(In("Trend.DSF")), Expected(c.points, c.curves, 10.0f).data());
    }
}

TEST_F(TrendWriter, NothingRecordedWritesNoFileAndCountsNothing) {
    Levels(0, {0.0f, -1.0f, kNaN, 0.0f, -0.0f}, kNaN);
    Levels(1, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, -2.0f);
    Recorder().m_RegSts.triggerLevel = kNaN;
    // Having nothing to write is a success, not a failure, and unlike a refused file it does not
    // raise the upload count.
    EXPECT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    EXPECT_EQ(Jobs().m_UpLoadCount, 0);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(TrendWriter, FullRecordingSize) {
    Fill(kRegMaxRecords);
    // One quantity gives one curve and the vector gives two, all on a single point, hence the
    // three curves below.
    Levels(0, {1, 0, 0, 0, 0}, 1);
    Levels(1, {0, 0, 0, 0, 0}, 0);
    ASSERT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    // File header, MED, one point, three curves of 36,000 values, date.
    EXPECT_EQ(std::filesystem::file_size(In("Trend.DSF")), 14u + 12 + 61 + 3 * (8 + 71 + 4 * 36'000) + 20);
}

TEST_F(TrendWriter, RefusedFilesAreCountedAsAttempts) {
    Levels(0, {1, 0, 0, 0, 0}, 0);
    SetTarget(FolderOfLength(251));  // "/Trend.DSF" makes 261 characters
    EXPECT_FALSE(LmrWriteTendencia(DefaultJobContext()));
    EXPECT_EQ(Jobs().m_UpLoadCount, 1);
    // 250 characters plus the 10 of "/Trend.DSF" make 260, the longest path accepted.
    SetTarget(FolderOfLength(250));
    EXPECT_TRUE(LmrWriteTendencia(DefaultJobContext()));
    EXPECT_EQ(Jobs().m_UpLoadCount, 2);

    SetTarget(m_Dir.path().string());
    Recorder().m_RegSts.count = kRegMaxRecords + 1;  // more than the buffer holds
    EXPECT_FALSE(LmrWriteTendencia(DefaultJobContext()));
    SetTarget(In("missing"));
    // Back to a valid count, so that the missing folder is the only reason left for the refusal.
    Recorder().m_RegSts.count = 1;
    EXPECT_FALSE(LmrWriteTendencia(DefaultJobContext()));
    // Four attempts, of which one succeeded: the count rises whenever there are curves to write,
    // whatever becomes of the file.
    EXPECT_EQ(Jobs().m_UpLoadCount, 4);
    EXPECT_FALSE(Exists("Trend.DSF"));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
