/*
 * Runs LmrWriteOds on buffers filled here and compares the file byte for byte with one built
 * independently. Test fills a header and the measurements, Body lays out the expected content from
 * those same buffers, and WithTrailer adds the checksum. Body reads the buffers as they stand, so
 * it has to be called before another Test changes them. A file takes 76 bytes of header, 13 per
 * measurement and 8 of trailer.
 */
#include <limits>
#include <string>
#include <vector>

#include "core/recorder_buffers.h"
#include "files/writers.h"
#include "formats/odm_records.h"
#include "service/default_service.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

// The trailer straight from the definition: words weighted 1, 2, 3 ..., an odd last byte
// weighted one more, exclusive-or the shared mask.
uint64_t Trailer(const std::vector<uint8_t>& bytes) {
    uint64_t sum = 0;
    uint64_t weight = 0;
    std::size_t i = 0;
    // For a body of 89 bytes this takes 44 words, and the byte left over is weighted 45.
    for (; i + 1 < bytes.size(); i += 2) {
        ++weight;
        sum += (uint64_t{bytes[i]} + 256 * uint64_t{bytes[i + 1]}) * weight;
    }
    if (i < bytes.size()) sum += uint64_t{bytes[i]} * (weight + 1);
    return sum ^ kOdmTrailerMask;
}

class OdsWriter : public WriterTest {
protected:
    // The header is chosen by idx, but the measurements go to one buffer shared by all slots, so
    // each call overwrites those of the call before.
    static void Test(int idx, uint16_t count, float speed, uint32_t date) {
        strOdsEnyHeader& h = Recorder().m_OdsHdr[idx];
        h.signature = 10;
        h.speed = speed;
        h.date = date;
        h.count = count;
        // The second bound lets a test put an oversized count in the header without writing past
        // the buffer.
        for (uint32_t i = 0; i < count && i < kOdsMaxMeds; ++i) {
            strOdsEnyMedicion& m = Recorder().m_OdsBuffer[i];
            // Counts down from the top of the 16-bit range, so a number widened as signed would
            // come out negative in the file.
            m.number = static_cast<uint16_t>(65'535 - i);
            m.code = static_cast<uint8_t>(i * 51);  // 0, 51, ..., 255
            m.value1 = static_cast<float>(i) + 0.5f;
            m.value2 = -static_cast<float>(i) * 2.0f;
        }
    }

    // File content before the trailer.
    static Bytes Body(int number, int year, int month, int day, int hour, int minute, int second, int speed) {
        // The number in the file and its name start at 1, the header slots at 0.
        const uint16_t count = Recorder().m_OdsHdr[number - 1].count;
        Bytes b;
        b.text("ODM", 4).i32(100).i32(1);
        b.text("Ensayo #" + std::to_string(number), 32).i32(year).i32(month).i32(day).i32(hour).i32(minute).i32(second);
        b.i32(speed).i32(count);
        for (uint32_t i = 0; i < count; ++i) {
            const strOdsEnyMedicion& m = Recorder().m_OdsBuffer[i];
            b.i32(m.number).u8((m.code + 1u) % 256).f32(m.value1).f32(m.value2);
        }
        return b;
    }
    static std::vector<uint8_t> WithTrailer(const Bytes& body) {
        // Works on a copy, and the sum covers the body only, never the trailer's own 8 bytes.
        Bytes b = body;
        return b.u64(Trailer(body.data())).data();
    }
};

TEST_F(OdsWriter, OneMeasurementGivesOddLength97) {
    Test(0, 1, 1480.9f, 0);
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 0));
    EXPECT_STREQ(Jobs().m_FileName, In("Ensayo#1.ODM").c_str());
    // The speed 1480.9 loses its fraction and is not rounded up to 1481.
    const Bytes body = Body(1, 2000, 1, 1, 0, 0, 0, 1480);
    ASSERT_EQ(body.size(), 89u);
    const std::vector<uint8_t> file = ReadFile(In("Ensayo#1.ODM"));
    EXPECT_EQ(file.size(), 97u);
    EXPECT_EQ(file, WithTrailer(body));
}

TEST_F(OdsWriter, TwoMeasurementsGiveEvenLength110) {
    // Slot 9 is the last one and gives a two-digit name; 72,000 would not fit in 16 bits.
    Test(9, 2, 72000.0f, kLeapDay);
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 9));
    const Bytes body = Body(10, 2024, 2, 29, 13, 45, 7, 72000);
    ASSERT_EQ(body.size(), 102u);
    const std::vector<uint8_t> file = ReadFile(In("Ensayo#10.ODM"));
    EXPECT_EQ(file.size(), 110u);
    EXPECT_EQ(file, WithTrailer(body));
}

TEST_F(OdsWriter, FullTestAndCodeWrap) {
    // 86,400 seconds is exactly one day, hence January 2 in the expected body.
    Test(4, kOdsMaxMeds, 60.0f, 86'400);
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 4));
    const std::vector<uint8_t> file = ReadFile(In("Ensayo#5.ODM"));
    EXPECT_EQ(file.size(), 84u + 13u * kOdsMaxMeds);
    EXPECT_EQ(file, WithTrailer(Body(5, 2000, 1, 2, 0, 0, 0, 60)));
    // Code 0 is stored as 1 and code 255 as 0.
    EXPECT_EQ(file[76 + 4], 1);
    // Measurement 5 starts at 76 + 5 * 13, and its code follows the 4-byte number. 5 * 51 = 255,
    // and adding one wraps to 0.
    EXPECT_EQ(file[76 + 5 * 13 + 4], 0);
}

TEST_F(OdsWriter, SpeedWithoutWholePartIsStoredAsZero) {
    // None of these fits an int32, whose largest value is 2,147,483,647, and C++ leaves such a
    // conversion undefined. The writer must store 0 and still succeed.
    for (const float speed : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f}) {
        Test(0, 1, speed, 0);
        ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 0));
        EXPECT_EQ(ReadFile(In("Ensayo#1.ODM")), WithTrailer(Body(1, 2000, 1, 1, 0, 0, 0, 0))) << speed;
    }
}

TEST_F(OdsWriter, ExistingFileIsReplacedWhole) {
    // 40 measurements make 604 bytes and the 3 that follow make 123, so a file not cut to its new
    // length would differ.
    Test(2, 40, 100.0f, 0);
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 2));
    Test(2, 3, 100.0f, 0);
    ASSERT_TRUE(LmrWriteOds(DefaultJobContext(), 2));
    EXPECT_EQ(ReadFile(In("Ensayo#3.ODM")), WithTrailer(Body(3, 2000, 1, 1, 0, 0, 0, 100)));
}

TEST_F(OdsWriter, RefusesWhatItCannotWriteSoundly) {
    Test(0, 1, 100.0f, 0);
    SetTarget(FolderOfLength(248));  // "/Ensayo#1.ODM" makes 261 characters
    EXPECT_FALSE(LmrWriteOds(DefaultJobContext(), 0));
    // 247 characters plus the 13 of the name make 260, the longest path accepted.
    SetTarget(FolderOfLength(247));
    EXPECT_TRUE(LmrWriteOds(DefaultJobContext(), 0));
    SetTarget(m_Dir.path().string());
    EXPECT_FALSE(LmrWriteOds(DefaultJobContext(), -1));
    // Valid slots are 0 to 9, so this and -1 are the nearest values outside.
    EXPECT_FALSE(LmrWriteOds(DefaultJobContext(), 10));
    Test(1, kOdsMaxMeds + 1, 100.0f, 0);
    EXPECT_FALSE(LmrWriteOds(DefaultJobContext(), 1));
    // The target folder is not created on demand; a missing one makes the write fail.
    SetTarget(In("missing"));
    EXPECT_FALSE(LmrWriteOds(DefaultJobContext(), 0));
    EXPECT_EQ(Jobs().m_UpLoadCount, 0);  // the upload counts ODM files itself
    EXPECT_FALSE(Exists("Ensayo#1.ODM"));
    EXPECT_FALSE(Exists("Ensayo#2.ODM"));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
