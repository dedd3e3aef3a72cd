#include <cmath>
#include <vector>

#include "core/recorder_buffers.h"
#include "files/writers.h"
#include "service/default_service.h"
#include "writer_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

class AnalysisWriter : public WriterTest {
protected:
    strAnlSdHdr& Hdr() { return Recorder().m_AnlHdr; }

    void Analysis(char kind, int8_t direction, int8_t quantity, uint16_t count) {
        Hdr().machine = 3;
        Hdr().point = 12;
        Hdr().direction = direction;
        Hdr().kind = kind;
        Hdr().quantity = quantity;
        Hdr().date = kLeapDay;
        Hdr().speed = 1480;
        Hdr().factorA = 0.25f;
        Hdr().factorB = 1.5f;
        Hdr().factorC = 7.75f;
        Hdr().count = count;
        Hdr().sampleRate = 2560.0f;
    }
    static void Raw(uint32_t i, int32_t value) { long2word(Recorder().m_AnlBuffer[i], value); }
    static int32_t RawAt(uint32_t i) { return word2long(Recorder().m_AnlBuffer[i]); }
};

const int32_t kSamples[] = {0, 1, -1, 8'388'607, -8'388'608, 12'345, -54'321};

TEST_F(AnalysisWriter, SpectrumFileIsExactlyHeaderMedPointAndDate) {
    const uint16_t n = 7;
    Analysis('E', 1, 1, n);
    for (uint32_t i = 0; i < n; ++i) Raw(i, kSamples[i]);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 7));

    const std::string file = In("M03/P12V/M03 P12V ESP VEL - 007.DSF");
    EXPECT_STREQ(Jobs().m_FileName, file.c_str());
    const std::vector<uint8_t> bytes = ReadFile(file);
    const std::vector<uint8_t> fileHeader = {0x44, 0x53, 0x46, 0x00, 0x64, 0x00, 0x45,
                                             0x53, 0x50, 0x00, 0x07, 0x00, 0x00, 0x00};
    ASSERT_GE(bytes.size(), fileHeader.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 14), fileHeader);

    Bytes expect;
    expect.text("DSF", 4).u16(100).text("ESP", 4).i32(7);
    expect.block("MED", 77 + 4 * n).u8(2).zeros(60).f32(6 * 1.5f).f32(7.75f).f32(1480.0f).i32(n);
    for (uint32_t i = 0; i < n; ++i) expect.f32(static_cast<float>(kSamples[i]) * 0.25f);
    expect.block("PNT", 53).zeros(50).u16(12).u8('V');
    expect.append(LeapDayFch());
    EXPECT_EQ(bytes, expect.data());
}

TEST_F(AnalysisWriter, WaveformFileCarriesSampleRateAndScaledValues) {
    const uint16_t n = 5;
    Analysis('F', 0, 4, n);
    Hdr().factorB = 99.0f;  // not read for a waveform
    for (uint32_t i = 0; i < n; ++i) Raw(i, kSamples[i + 2]);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 123));

    Bytes expect;
    expect.text("DSF", 4).u16(100).text("FDO", 4).i32(123);
    expect.block("MED", 77 + 4 * n).u8(6).zeros(60).f32(2560.0f).f32(1480.0f).i32(n).zeros(4);
    for (uint32_t i = 0; i < n; ++i) expect.f32(static_cast<float>(kSamples[i + 2]) * 0.25f);
    expect.block("PNT", 53).zeros(50).u16(12).u8('H');
    expect.append(LeapDayFch());
    EXPECT_EQ(ReadFile(In("M03/P12H/M03 P12H FDO COR - 123.DSF")), expect.data());
}

TEST_F(AnalysisWriter, EmptySpectrumHasBareMedAndNegativeSpan) {
    Analysis('E', 2, 0, 0);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 1));
    Bytes expect;
    expect.text("DSF", 4).u16(100).text("ESP", 4).i32(1);
    expect.block("MED", 77).u8(1).zeros(60).f32(-1.5f).f32(7.75f).f32(1480.0f).i32(0);
    expect.block("PNT", 53).zeros(50).u16(12).u8('A');
    expect.append(LeapDayFch());
    EXPECT_EQ(ReadFile(In("M03/P12A/M03 P12A ESP ACL - 001.DSF")), expect.data());
}

struct NameCase {
    char kind;
    int8_t machine, point, direction, quantity;
    int32_t idx;
    const char* folder;
    const char* file;
};

TEST_F(AnalysisWriter, FolderAndFileNames) {
    const NameCase cases[] = {
        {'E', 3, 12, 1, 1, 7, "M03/P12V", "M03 P12V ESP VEL - 007.DSF"},
        {'O', 3, 12, 1, 2, 8, "M03/P12", "M03 P12 ORB DES - 008.DSF"},
        {'F', 3, 12, 0, 4, 123, "M03/P12H", "M03 P12H FDO COR - 123.DSF"},
        {'E', 3, 12, 3, 0, 9, "M03/P12", "M03 P12 ESP ACL - 009.DSF"},   // no letter for code 3
        {'F', 3, 12, 2, 3, 10, "M03/P12A", "M03 P12A FDO ENV - 010.DSF"},
        {'O', 3, 12, 0, 0, 11, "M03/P12", "M03 P12 ORB ACL - 011.DSF"},  // orbits never have one
        {'E', -1, 5, 2, 1, 1000, "M-1/P05A", "M-1 P05A ESP VEL - 1000.DSF"},
        {'F', 100, 0, 1, 2, 512, "M100/P00V", "M100 P00V FDO DES - 512.DSF"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.file);
        Analysis(c.kind, c.direction, c.quantity, 1);
        Hdr().machine = c.machine;
        Hdr().point = c.point;
        ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), c.idx));
        const std::string file = In(std::string(c.folder) + "/" + c.file);
        EXPECT_TRUE(std::filesystem::is_directory(In(c.folder)));
        EXPECT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_STREQ(Jobs().m_FileName, file.c_str());
    }
}

TEST_F(AnalysisWriter, DirectionOutsideTableGivesPointDirectionZero) {
    Analysis('E', 3, 1, 1);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 2));
    const std::vector<uint8_t> bytes = ReadFile(In("M03/P12/M03 P12 ESP VEL - 002.DSF"));
    // PNT payload: after the file header, MED (8 + 77 + 4) and the PNT block header.
    const std::size_t pnt = 14 + 8 + 77 + 4 + 8;
    ASSERT_EQ(bytes.size(), pnt + 53 + 8 + 12);
    EXPECT_EQ(bytes[pnt + 50], 12);
    EXPECT_EQ(bytes[pnt + 52], 0);
}

TEST_F(AnalysisWriter, PointNumberIsWidenedThenCutTo16Bits) {
    Analysis('E', 0, 1, 0);
    Hdr().point = -1;
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 4));
    const std::vector<uint8_t> bytes = ReadFile(In("M03/P-1H/M03 P-1H ESP VEL - 004.DSF"));
    const std::size_t pnt = 14 + 8 + 77 + 8;
    ASSERT_GE(bytes.size(), pnt + 53);
    EXPECT_EQ(bytes[pnt + 50], 0xFF);
    EXPECT_EQ(bytes[pnt + 51], 0xFF);
}

TEST_F(AnalysisWriter, UnknownKindOrQuantityTouchesNothing) {
    struct Bad { char kind; int8_t quantity; } cases[] = {{'X', 1}, {'e', 1}, {0, 0}, {'E', 5}, {'F', -1}, {'O', 127}};
    for (const Bad& c : cases) {
        Analysis(c.kind, 1, c.quantity, 1);
        EXPECT_FALSE(LmrWriteAnalisis(DefaultJobContext(), 1)) << c.kind << int{c.quantity};
    }
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(AnalysisWriter, ValuesBeyondTheBufferAreRefusedBeforeTheDisk) {
    struct Case { char kind; uint16_t count; bool ok; } cases[] = {
        {'E', 16'384, true}, {'F', 16'384, true}, {'O', 5'461, true},
        {'E', 16'385, false}, {'F', 65'535, false}, {'O', 5'462, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.count);
        Clear();
        Analysis(c.kind, 1, 1, c.count);
        EXPECT_EQ(LmrWriteAnalisis(DefaultJobContext(), 1), c.ok);
        EXPECT_EQ(Entries(), c.ok ? 3u : 0u);
        if (!c.ok) continue;
        const std::size_t values = c.kind == 'O' ? 2u * c.count : c.count;
        const std::size_t blocks = c.kind == 'O' ? 14 + 8 + 83 + 8 + 214 + 8 + 12 : 14 + 8 + 77 + 8 + 53 + 8 + 12;
        const std::string file = c.kind == 'O' ? "M03/P12/M03 P12 ORB VEL - 001.DSF"
                                 : c.kind == 'E' ? "M03/P12V/M03 P12V ESP VEL - 001.DSF"
                                                 : "M03/P12V/M03 P12V FDO VEL - 001.DSF";
        EXPECT_EQ(std::filesystem::file_size(In(file)), blocks + 4 * values);
    }
}

TEST_F(AnalysisWriter, ExistingFileIsReplaced) {
    Analysis('E', 1, 1, 1'000);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 7));
    Analysis('E', 1, 1, 2);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 7));
    EXPECT_EQ(std::filesystem::file_size(In("M03/P12V/M03 P12V ESP VEL - 007.DSF")),
              14u + 8 + 77 + 8 + 8 + 53 + 8 + 12);
}

// Orbit records: channel 1, channel 2, trigger mark.
class OrbitWriter : public AnalysisWriter {
protected:
    void Record(uint32_t i, int32_t ch1, int32_t ch2, int32_t mark) {
        Raw(3 * i, ch1);
        Raw(3 * i + 1, ch2);
        Raw(3 * i + 2, mark);
    }

    // The whole expected file, from the header fields and the buffer.
    Bytes Expected(int32_t idx, float rate, const std::vector<float>& times) {
        const strAnlSdHdr h = Hdr();
        Bytes b;
        b.text("DSF", 4).u16(100).text("ORB", 4).i32(idx);
        b.block("MED", 83 + 4 * (2 * h.count + times.size()));
        b.u8(3).zeros(60).f32(rate);  // the orbits here measure DES, variable code 3
        b.u16(h.syncSampling).f32(static_cast<float>(h.speed)).i32(h.count).i32(h.count);
        b.i32(static_cast<int32_t>(times.size()));
        for (uint32_t i = 0; i < h.count; ++i) b.f32(static_cast<float>(RawAt(3 * i)) * h.factorB);
        for (uint32_t i = 0; i < h.count; ++i) b.f32(static_cast<float>(RawAt(3 * i + 1)) * h.factorA);
        for (const float t : times) b.f32(t);
        b.block("APY", 214).zeros(50).u16(12);  // the point
        b.text("Canal 1", 50).text("Canal 2", 50).text("Trigger", 50).f32(90.0f).f32(0.0f).f32(45.0f);
        return b.append(LeapDayFch());
    }
    std::vector<uint8_t> File(int32_t idx) {
        char name[64];
        std::snprintf(name, sizeof name, "M03/P12/M03 P12 ORB DES - %03d.DSF", idx);
        return ReadFile(In(name));
    }
};

TEST_F(OrbitWriter, TriggerCountAndTimesAgree) {
    // Marks whose low 16 bits are zero give no trigger: neither a count nor a time.
    Analysis('O', 1, 2, 6);
    Hdr().hasTrigger = 1;
    Record(0, 100, -100, 0);
    Record(1, -8'388'608, 8'388'607, 1);
    Record(2, 3, 4, 0x010000);
    Record(3, 5, 6, 25);
    Record(4, 7, 8, -1);
    Record(5, 9, 10, -65'536);
    EXPECT_EQ(LmrGetTrgCount(Recorder()), 3);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 8));

    const float tick = 1.0f / 24000.0f;
    EXPECT_EQ(tick, 4.1666666e-05f);
    const std::vector<float> times = {
        1.0f / 2560.0f,  // a mark of 1: the record's own time, exactly
        3.0f / 2560.0f - 24.0f * tick,
        4.0f / 2560.0f - 65534.0f * tick,
    };
    EXPECT_EQ(File(8), Expected(8, 2560.0f, times).data());
}

TEST_F(OrbitWriter, WithoutTriggerFlagMarksAreIgnored) {
    Analysis('O', 1, 2, 3);
    Record(0, 1, 2, 5);
    Record(1, 3, 4, 6);
    Record(2, 5, 6, 7);
    EXPECT_EQ(LmrGetTrgCount(Recorder()), 0);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 9));
    EXPECT_EQ(File(9), Expected(9, 2560.0f, {}).data());
}

TEST_F(OrbitWriter, SynchronousOrbitRateAndRescaledTimes) {
    const uint16_t n = 1024;
    Analysis('O', 1, 2, n);
    Hdr().syncSampling = 32;
    Hdr().hasTrigger = 1;
    Hdr().speed = 3000;
    Hdr().factorA = -2.0f;
    Hdr().factorB = 0.125f;
    for (uint32_t i = 0; i < n; ++i) Record(i, static_cast<int32_t>(i), -static_cast<int32_t>(i), 0);
    Record(0, 0, 0, 12);  // rescaling by the ratio rounds differently from * rate / R here
    Record(10, 10, -10, 1);
    Record(700, 700, -700, 13);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 10));

    const float rate = static_cast<float>(3000 * 1024) * (1.0f / 60.0f);
    EXPECT_EQ(rate, 51200.00390625f);
    const float tick = 1.0f / 24000.0f;
    const float ratio = 2560.0f / rate;
    const std::vector<float> times = {(0.0f / 2560.0f - 11.0f * tick) * ratio,
                                      (10.0f / 2560.0f - 0.0f * tick) * ratio,
                                      (700.0f / 2560.0f - 12.0f * tick) * ratio};
    EXPECT_EQ(File(10), Expected(10, rate, times).data());
}

TEST_F(OrbitWriter, SynchronousOrbitAtSpeedZeroStillWrites) {
    Analysis('O', 1, 2, 2);
    Hdr().syncSampling = 1;
    Hdr().hasTrigger = 1;
    Hdr().speed = 0;
    Record(0, 1, 1, 0);
    Record(1, 2, 2, 3);
    ASSERT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 11));
    const std::vector<uint8_t> bytes = File(11);
    ASSERT_EQ(bytes.size(), 14u + 8 + 83 + 4 * 5 + 8 + 214 + 8 + 12);
    float rate = 1.0f;
    std::memcpy(&rate, &bytes[14 + 8 + 61], 4);
    EXPECT_EQ(rate, 0.0f);
    float time = 0.0f;
    std::memcpy(&time, &bytes[14 + 8 + 83 + 16], 4);
    EXPECT_FALSE(std::isfinite(time));
}

TEST_F(AnalysisWriter, OverlongPathIsRefusedWithoutFolders) {
    const std::string name = "/M03/P12V/M03 P12V ESP VEL - 007.DSF";
    Analysis('E', 1, 1, 1);
    SetTarget(FolderOfLength(260 - name.size()));
    EXPECT_TRUE(LmrWriteAnalisis(DefaultJobContext(), 7));
    EXPECT_EQ(std::strlen(Jobs().m_FileName), 260u);

    const std::string longer = FolderOfLength(261 - name.size());
    SetTarget(longer);
    EXPECT_FALSE(LmrWriteAnalisis(DefaultJobContext(), 7));
    EXPECT_TRUE(std::filesystem::is_empty(longer));
    EXPECT_LE(std::strlen(Jobs().m_FileName), 260u);
}

TEST_F(AnalysisWriter, CutTargetFolderIsNeverUsed) {
    Analysis('E', 1, 1, 1);
    Jobs().m_PathCut = true;
    EXPECT_FALSE(LmrWriteAnalisis(DefaultJobContext(), 7));
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(AnalysisWriter, MissingTargetFolderFails) {
    Analysis('F', 1, 1, 1);
    SetTarget(In("absent/deeper"));
    EXPECT_FALSE(LmrWriteAnalisis(DefaultJobContext(), 1));
    EXPECT_EQ(Entries(), 0u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
