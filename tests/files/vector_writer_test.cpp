#include <limits>
#include <string>

#include "core/recorder_buffers.h"
#include "files/writers.h"
#include "service/default_service.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

class VectorWriter : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        Recorder().m_RegHdr.channelCount = 2;
        Recorder().m_RegHdr.intervalMs = 500;
        Recorder().m_RegHdr.date = kLeapDay;
        Fill(9);
    }

    static void Fill(uint16_t count) {
        Recorder().m_RegSts.count = count;
        for (uint32_t r = 0; r < count; ++r) {
            for (int c = 0; c < 2; ++c) {
                strDynVector& v = Recorder().m_RegBuffer[r].vector[c];
                v.status = r % 4 == 1 ? 3 : 0;
                v.value1 = static_cast<float>(r) + 0.5f + static_cast<float>(100 * c);
                v.value2 = -static_cast<float>(r);
                v.value3 = static_cast<float>(r) * 0.1f;
            }
        }
    }

    static Bytes Expected(int chn) {
        const uint16_t count = Recorder().m_RegSts.count;
        Bytes b;
        b.text("DSF", 4).u16(100).text("VCT", 4).i32(0);
        b.block("MED", 71 + 13 * std::size_t{count}).u8(3).zeros(60).f32(500.0f * 0.001f).u16(1).i32(count);
        for (uint32_t r = 0; r < count; ++r) {
            const strDynVector& v = Recorder().m_RegBuffer[r].vector[chn];
            if (v.status == 0) {
                b.u8(0xFF).f32(v.value1).f32(v.value2).f32(v.value3);
            } else {
                b.u8(0).f32(0.0f).f32(0.0f).f32(0.0f);
            }
        }
        b.block("PNT", 53).text("Canal " + std::to_string(chn + 1), 50).u16(static_cast<uint32_t>(chn + 1)).u8(0);
        return b.append(LeapDayFch());
    }
};

TEST_F(VectorWriter, OneFilePerRecordedChannel) {
    Recorder().m_RegSts.vectorLevel[0] = 1.0f;
    Recorder().m_RegSts.vectorLevel[1] = 0.0f;
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 0));
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 1));
    EXPECT_EQ(Jobs().m_UpLoadCount, 1);
    EXPECT_EQ(ReadFile(In("Bode1.DSF")), Expected(0).data());
    EXPECT_FALSE(Exists("Bode2.DSF"));
}

TEST_F(VectorWriter, SecondChannelIgnoresChannelCountAndNaNLevelGetsAFile) {
    Recorder().m_RegHdr.channelCount = 1;
    Recorder().m_RegSts.vectorLevel[0] = -1.0f;
    Recorder().m_RegSts.vectorLevel[1] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 0));
    ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 1));
    EXPECT_EQ(Jobs().m_UpLoadCount, 1);
    EXPECT_STREQ(Jobs().m_FileName, In("Bode2.DSF").c_str());
    EXPECT_EQ(ReadFile(In("Bode2.DSF")), Expected(1).data());
    EXPECT_FALSE(Exists("Bode1.DSF"));
}

TEST_F(VectorWriter, LengthIs174Plus13PerRecord) {
    Recorder().m_RegSts.vectorLevel[0] = 1.0f;
    for (const uint16_t count : {uint16_t{0}, uint16_t{1}, uint16_t{2}, kRegMaxRecords}) {
        Fill(count);
        ASSERT_TRUE(LmrWriteVector(DefaultJobContext(), 0));
        EXPECT_EQ(std::filesystem::file_size(In("Bode1.DSF")), 174u + 13u * count) << count;
    }
}

TEST_F(VectorWriter, RefusedFilesAreCountedAsAttempts) {
    Recorder().m_RegSts.vectorLevel[0] = 1.0f;
    SetTarget(FolderOfLength(251));  // "/Bode1.DSF" makes 261 characters
    EXPECT_FALSE(LmrWriteVector(DefaultJobContext(), 0));
    SetTarget(FolderOfLength(250));
    EXPECT_TRUE(LmrWriteVector(DefaultJobContext(), 0));
    SetTarget(m_Dir.path().string());
    Recorder().m_RegSts.count = kRegMaxRecords + 1;
    EXPECT_FALSE(LmrWriteVector(DefaultJobContext(), 0));
    EXPECT_FALSE(LmrWriteVector(DefaultJobContext(), 2));
    EXPECT_FALSE(LmrWriteVector(DefaultJobContext(), -1));
    EXPECT_EQ(Jobs().m_UpLoadCount, 5);
    EXPECT_FALSE(Exists("Bode1.DSF"));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
