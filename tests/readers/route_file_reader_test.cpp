// Route files and route upload files built byte by byte: they read back to the records and
// values they hold, and every cut or lying count gives an error at the offset of the count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "files/bytes.h"
#include "lumera/files/route_file_reader.h"
#include "lumera/files/route_image.h"
#include "route_bytes.h"

namespace Corvane::Lumera::Testing {
namespace {

template <class Record>
bool SameBytes(const Record& record, const std::vector<uint8_t>& file, std::size_t at) {
    return std::memcmp(record.raw.data(), file.data() + at, record.raw.size()) == 0;
}

TEST(RouteFileReader, ReadsEveryRecordAsItLiesInTheFile) {
    Bytes b = TablesBytes("ArchivoLRF");
    b.i32(2).append(AnalysisBytes(0, 4, 1)).append(AnalysisBytes(1, 9, 0));
    b.u8(1).u8(2).u8(3);  // ignored, as the download ignores them
    const std::vector<uint8_t>& bytes = b.data();
    const auto result = ParseRouteFile(bytes.data(), bytes.size());
    ASSERT_TRUE(result.ok()) << result.error().Message();
    const RouteFileData& d = result.value();
    ASSERT_EQ(d.tables.routes.size(), 2u);
    ASSERT_EQ(d.tables.machines.size(), 1u);
    ASSERT_EQ(d.tables.points.size(), 3u);
    ASSERT_EQ(d.analyses.size(), 2u);
    EXPECT_TRUE(SameBytes(d.tables.routes[1], bytes, 14 + 30));
    EXPECT_TRUE(SameBytes(d.tables.machines[0], bytes, 78));
    EXPECT_TRUE(SameBytes(d.tables.points[2], bytes, kPointCountAt + 4 + 156));
    EXPECT_EQ(uint32_t{d.tables.points[1].date}, 762'529'507u);
    EXPECT_EQ(d.tables.MeasuredPoints(), 1u);
    EXPECT_EQ(int{d.analyses[1].kind}, 1);
    EXPECT_EQ(int{d.analyses[1].count}, 9);
    EXPECT_EQ(d.analyses[0].dataOffset, 16u);
    EXPECT_TRUE(SameBytes(d.analyses[1], bytes, bytes.size() - 3 - 26));
    EXPECT_EQ(d.trailingBytes, 3u);
}

// What a reader gives, RouteFileBytes writes back byte for byte (but the trailing bytes); a
// field changed is written over the raw bytes, which keep every other byte.
TEST(RouteFileReader, RecordsWriteBackAsReadAndWithTheirFieldsChanged) {
    Bytes b = TablesBytes("ArchivoLRF");
    b.i32(2).append(AnalysisBytes(0, 4, 1)).append(AnalysisBytes(1, 9, 0));
    const std::vector<uint8_t>& bytes = b.data();
    RouteFileData d = ParseRouteFile(bytes.data(), bytes.size()).value();
    EXPECT_EQ(RouteFileBytes(d), bytes);

    d.tables.points[0].date = 0x01020304;
    AnalysisRecord& a = d.analyses[1];
    a.kind = 7;
    a.count = 0xABCD;
    a.date = 0x11223344;
    a.floatValue = 2.5f;
    a.dataOffset = 0xFF123456;  // 24 bits: 0xFF is dropped
    a.raw[25] = 0x5A;           // the byte after the offset is the record's own
    const std::vector<uint8_t> written = RouteFileBytes(d);
    const RouteFileData back = ParseRouteFile(written.data(), written.size()).value();
    EXPECT_EQ(back.tables.points[0].date, 0x01020304u);
    const AnalysisRecord& r = back.analyses[1];
    EXPECT_EQ(
        std::tuple(r.kind, r.count, r.date, r.floatValue, r.dataOffset, r.raw[25]),
        std::tuple(int16_t{7}, uint16_t{0xABCD}, 0x11223344u, 2.5f, 0x123456u, uint8_t{0x5A}));
    std::vector<uint8_t> expected = bytes;
    const std::size_t at = bytes.size() - 26;  // the last analysis record
    const uint8_t fields[] = {7, 0, 0xCD, 0xAB};
    std::memcpy(&expected[at + 2], fields, sizeof fields);
    const uint8_t date[] = {
        0x44, 0x33, 0x22, 0x11, expected[at + 16], expected[at + 17], 0, 0, 0x20, 0x40,
        0x56, 0x34, 0x12, 0x5A};
    std::memcpy(&expected[at + 12], date, sizeof date);
    const uint8_t pointDate[] = {4, 3, 2, 1};
    std::memcpy(&expected[kPointCountAt + 4 + 68], pointDate, sizeof pointDate);
    EXPECT_EQ(written, expected);
}

TEST(RouteFileReader, EmptyTablesAreARoute) {
    const Bytes b = Bytes().text("ArchivoLRF", 10).i32(0).i32(0).i32(0).i32(0);
    const auto result = ParseRouteFile(b.data().data(), b.size());
    ASSERT_TRUE(result.ok()) << result.error().Message();
    EXPECT_TRUE(result.value().tables.points.empty());
}

TEST(RouteUploadReader, ReadsTheUploadedAnalysesTheirValuesAndTheCounters) {
    const Bytes b = UploadBytes();
    const auto result = ParseRouteUpload(b.data().data(), b.size());
    ASSERT_TRUE(result.ok()) << result.error().Message();
    const RouteUploadData& d = result.value();
    EXPECT_EQ(d.tables.points.size(), 3u);
    EXPECT_EQ(d.tables.MeasuredPoints(), 1u);
    ASSERT_EQ(d.analyses.size(), 2u);
    EXPECT_EQ(int{d.analyses[0].record.kind}, 0);
    EXPECT_EQ(d.analyses[0].values, (std::vector<int32_t>{-8'388'608, 8'388'607}));
    EXPECT_EQ(d.analyses[1].values, (std::vector<int32_t>{-2}));
    EXPECT_EQ(d.espNotUploaded, 4);
    EXPECT_EQ(d.fdoNotUploaded, 5);
    EXPECT_EQ(d.pointsNotMeasured, 2);
}

TEST(RouteUploadReader, TheSmallestUploadIsThirtyEightBytes) {
    const Bytes b = Bytes().text("ArchivoLRM", 10).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    ASSERT_EQ(b.size(), 38u);
    EXPECT_TRUE(ParseRouteUpload(b.data().data(), b.size()).ok());
}

TEST(RouteUploadReader, EveryCutIsRefused) {
    const Bytes b = UploadBytes();
    for (std::size_t size = 0; size < b.size(); ++size) {
        const auto result = ParseRouteUpload(b.data().data(), size);
        ASSERT_FALSE(result.ok()) << size;
        EXPECT_LE(result.error().offset, size);
        EXPECT_NE(result.error().reason.find("cut short"), std::string::npos) << size << ": " << result.error().reason;
    }
    // Cut inside the point records: the error names the point count.
    const auto result = ParseRouteUpload(b.data().data(), kPointCountAt + 4 + 100);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().offset, kPointCountAt);
    EXPECT_NE(result.error().reason.find("3 point records of 78 bytes run past the end"), std::string::npos)
        << result.error().reason;
}

struct Lie {
    const char* name;
    Bytes file;
    bool upload;  // parsed as a route upload file, else as a route file
    uint64_t offset;
    const char* reason;
};

void PrintTo(const Lie& lie, std::ostream* os) { *os << lie.name; }

class HostileRoute : public ::testing::TestWithParam<Lie> {};

TEST_P(HostileRoute, IsRefusedAtTheOffsetOfTheLie) {
    const Lie& lie = GetParam();
    const auto& bytes = lie.file.data();
    const ReadError e = lie.upload ? ParseRouteUpload(bytes.data(), bytes.size()).error()
                                   : ParseRouteFile(bytes.data(), bytes.size()).error();
    EXPECT_EQ(e.offset, lie.offset) << e.reason;
    EXPECT_NE(e.reason.find(lie.reason), std::string::npos) << e.reason;
}

constexpr std::size_t kUploadCountAt = kPointCountAt + 4 + 3 * 78;  // 346

INSTANTIATE_TEST_SUITE_P(
    Lies, HostileRoute,
    ::testing::Values(
        Lie{"ShortMagic", Bytes().text("Archivo", 7), false, 7, "ends inside the 10-byte magic"},
        Lie{"UploadGivenAsRoute", UploadBytes(), false, 0, "not a route file: the magic is \"ArchivoLRM\""},
        Lie{"RouteGivenAsUpload", TablesBytes("ArchivoLRF"), true, 0, "not a route upload file"},
        Lie{"NegativeCount", Bytes().text("ArchivoLRF", 10).i32(-1), false, 10, "route count -1 is negative"},
        Lie{"HugeCount", Bytes().text("ArchivoLRF", 10).i32(0x7FFFFFFF), false, 10,
            "2147483647 route records of 30 bytes run past the end of the file (14 bytes)"},
        Lie{"CountCutShort", Bytes().text("ArchivoLRF", 10).i32(0).u8(0), false, 14,
            "the file ends inside the machine count (1 of 4 bytes)"},
        Lie{"HugeUploadCount", TablesBytes("ArchivoLRM").i32(0x40000000), true, kUploadCountAt,
            "1073741824 uploaded analyses need at least"},
        Lie{"NegativeUploadCount", TablesBytes("ArchivoLRM").i32(-2), true, kUploadCountAt, "count -2 is negative"},
        Lie{"ValueCountOtherThanTheRecords", TablesBytes("ArchivoLRM").i32(1).append(AnalysisBytes(0, 2, 1)).i32(3).zeros(9).zeros(12),
            true, kUploadCountAt + 4 + 26, "analysis 1 of 1: value count 3, but its record counts 2"},
        Lie{"BytesAfterTheCounters", TablesBytes("ArchivoLRM").i32(0).i32(0).i32(0).i32(0).u8(0), true,
            kUploadCountAt + 16, "1 bytes after the closing counters"}),
    [](const auto& lie) { return std::string(lie.param.name); });

}  // namespace
}  // namespace Corvane::Lumera::Testing
