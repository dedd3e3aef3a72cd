// Cut, altered and hostile files: each gives an error at the offset of the fault, never a
// crash, a hang or a huge allocation.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/odm_records.h"
#include "lumera/files/dsf_reader.h"
#include "lumera/files/odm_reader.h"
#include "lumera/files/route_file_reader.h"
#include "recorded_files.h"
#include "route_bytes.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Testing {
namespace {

// A block as the container lays it out, found by walking the bytes independently of the reader.
struct Span {
    std::size_t header;  // offset of the block header
    std::size_t length;  // payload bytes
};

std::vector<Span> WalkBlocks(const std::vector<uint8_t>& bytes) {
    std::vector<Span> spans;
    for (std::size_t at = 14; at + 8 <= bytes.size();) {
        int32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        spans.push_back({at, static_cast<std::size_t>(length)});
        at += 8 + static_cast<std::size_t>(length);
    }
    return spans;
}

template <class Parse>
ReadError ErrorOf(Parse parse, const std::vector<uint8_t>& bytes, std::size_t size) {
    auto result = parse(bytes.data(), size);
    EXPECT_FALSE(result.ok()) << "a file of " << size << " of " << bytes.size() << " bytes was read whole";
    return result.ok() ? ReadError{} : result.error();
}

class CutDsf : public WriterTest, public ::testing::WithParamInterface<Recorded> {};

// Cut at every block boundary, inside every block header and in the middle of every payload:
// the error names the block that is missing or incomplete, at its header's offset.
TEST_P(CutDsf, IsReportedCutAtTheBlockThatIsIncomplete) {
    const std::vector<uint8_t> bytes = ReadFile(WriteRecorded(GetParam()));
    ASSERT_TRUE(ParseDsf(bytes.data(), bytes.size()).ok());
    const std::vector<Span> spans = WalkBlocks(bytes);
    ASSERT_GE(spans.size(), 3u);
    ASSERT_EQ(spans.back().header + 8 + spans.back().length, bytes.size());

    for (const Span& s : spans) {
        ReadError e = ErrorOf(ParseDsf, bytes, s.header);
        EXPECT_EQ(e.offset, s.header) << "cut before the block at " << s.header;
        EXPECT_NE(e.reason.find("cut short"), std::string::npos) << e.reason;
        e = ErrorOf(ParseDsf, bytes, s.header + 5);
        EXPECT_EQ(e.offset, s.header) << "cut in the header of the block at " << s.header;
        EXPECT_NE(e.reason.find("cut short"), std::string::npos) << e.reason;
        if (s.length == 0) continue;
        e = ErrorOf(ParseDsf, bytes, s.header + 8 + s.length / 2);
        EXPECT_EQ(e.offset, s.header) << "cut in the payload of the block at " << s.header;
        EXPECT_NE(e.reason.find("runs past the end of the file"), std::string::npos) << e.reason;
    }
    const ReadError e = ErrorOf(ParseDsf, bytes, 9);
    EXPECT_EQ(e.offset, 0u);
    EXPECT_NE(e.reason.find("file header cut short"), std::string::npos) << e.reason;
}

TEST_P(CutDsf, AnythingAfterTheDateBlockIsRefused) {
    std::vector<uint8_t> bytes = ReadFile(WriteRecorded(GetParam()));
    const std::size_t end = bytes.size();
    bytes.push_back(0);
    const ReadError e = ErrorOf(ParseDsf, bytes, bytes.size());
    EXPECT_EQ(e.offset, end);
    EXPECT_NE(e.reason.find("after the FCH block"), std::string::npos) << e.reason;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CutDsf,
                         ::testing::Values(Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend,
                                           Recorded::Vector),
                         [](const auto& kind) { return std::string(RecordedName(kind.param)); });

class DamagedOdm : public WriterTest {
protected:
    std::vector<uint8_t> Written() { return ReadFile(WriteRecorded(Recorded::Ods)); }
};

TEST_F(DamagedOdm, ReadsBackToTheValuesWritten) {
    const std::vector<uint8_t> bytes = Written();
    auto result = ParseOdm(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error().Message();
    const OdmData& d = result.value();
    EXPECT_EQ(d.title, "Ensayo #3");
    EXPECT_EQ(d.date.Text(), "2024-02-29 13:45:07");
    EXPECT_EQ(int32_t{d.speed}, 1480);
    ASSERT_EQ(d.measurements.size(), kOdsMeasurements);
    for (uint32_t i = 0; i < kOdsMeasurements; ++i) {
        const strOdsEnyMedicion& m = Recorder().m_OdsBuffer[i];
        const OdmMeasurement r = d.measurements[i];
        EXPECT_EQ(int32_t{r.number}, int32_t{m.number});
        EXPECT_EQ(int{r.code}, m.code + 1);
        EXPECT_EQ(float{r.value1}, float{m.value1});
        EXPECT_EQ(float{r.value2}, float{m.value2});
    }
}

// Any one byte changed, anywhere: the magic says it is no ODM file, the count no longer fits the
// length, and every other byte, the trailer's own included, fails the trailer.
TEST_F(DamagedOdm, AnyAlteredByteIsFound) {
    const std::vector<uint8_t> bytes = Written();
    const std::size_t trailerAt = bytes.size() - 8;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (const unsigned flip : {0x01u, 0x80u}) {
            std::vector<uint8_t> altered = bytes;
            altered[at] = static_cast<uint8_t>(altered[at] ^ flip);
            const ReadError e = ErrorOf(ParseOdm, altered, altered.size());
            if (at < 4) {
                EXPECT_NE(e.reason.find("not an ODM file"), std::string::npos) << at << ": " << e.reason;
            } else if (at >= 72 && at < 76) {
                EXPECT_NE(e.reason.find("measurement"), std::string::npos) << at << ": " << e.reason;
            } else {
                EXPECT_EQ(e.offset, trailerAt) << at;
                EXPECT_NE(e.reason.find("altered"), std::string::npos) << at << ": " << e.reason;
            }
        }
    }
}

TEST_F(DamagedOdm, EveryCutIsReportedAtTheEndOfWhatIsLeft) {
    const std::vector<uint8_t> bytes = Written();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const ReadError e = ErrorOf(ParseOdm, bytes, size);
        EXPECT_EQ(e.offset, size);
        EXPECT_NE(e.reason.find("cut short"), std::string::npos) << size << ": " << e.reason;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    const ReadError e = ErrorOf(ParseOdm, longer, longer.size());
    EXPECT_EQ(e.offset, bytes.size());
    EXPECT_NE(e.reason.find("after the trailer"), std::string::npos) << e.reason;
}

// Random changes and cuts of every kind of file, each given to every parser: each parse ends
// with a value or an error, and the sanitizer builds see every read.
class DamagedFile : public WriterTest {};

TEST_F(DamagedFile, RandomDamageNeverBreaksAReader) {
    std::vector<std::vector<uint8_t>> files;
    for (Recorded r : {Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend, Recorded::Vector,
                       Recorded::Ods}) {
        files.push_back(ReadFile(WriteRecorded(r)));
    }
    files.push_back(UploadBytes().data());
    files.push_back(TablesBytes("ArchivoLRF").i32(1).append(AnalysisBytes(0, 1, 1)).data());
    std::mt19937 random(20240229);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = files[static_cast<std::size_t>(round) % files.size()];
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int c = 0; c < changes; ++c) {
            const std::size_t at = random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        if (random() % 3 == 0) bytes.resize(random() % bytes.size());
        const auto dsf = ParseDsf(bytes.data(), bytes.size());
        const auto odm = ParseOdm(bytes.data(), bytes.size());
        const auto route = ParseRouteFile(bytes.data(), bytes.size());
        const auto upload = ParseRouteUpload(bytes.data(), bytes.size());
        if (upload.ok()) {
            EXPECT_LE(upload.value().analyses.size(), bytes.size() / 30);
        }
        if (route.ok()) {
            EXPECT_LE(route.value().tables.points.size(), bytes.size() / 78);
        }
        if (dsf.ok()) {
            EXPECT_LE(dsf.value().blocks.size(), bytes.size() / 8);
        }
        if (odm.ok()) {
            EXPECT_EQ(OdmFileSize(odm.value().measurements.size()), bytes.size());
        }
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
