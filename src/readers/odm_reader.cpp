#include "lumera/files/odm_reader.h"

#include <cstddef>
#include <cstring>

#include "formats/odm_records.h"
#include "formats/odm_trailer.h"
#include "lumera/files/file_text.h"
#include "readers/byte_cursor.h"
#include "readers/reader_text.h"
#include "readers/whole_file_reader.h"

namespace Corvane::Lumera {

namespace {

constexpr std::size_t kHeadSize = sizeof(strOdmFileHdr) + sizeof(strOdmFileEny);  // 76
constexpr uint64_t kCountOffset = sizeof(strOdmFileHdr) + offsetof(strOdmFileEny, count);

unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

}  // namespace

ReadResult<OdmData> ParseOdm(const uint8_t* data, std::size_t size) {
    ByteCursor file(data, size);
    OdmData out;
    const auto cut = [size] {
        return ErrorAt(size, ReaderFormat("the file ends inside its %s (%zu of %zu bytes): it was cut short",
                                          size < sizeof(strOdmFileHdr) ? "file header" : "test record", size,
                                          kHeadSize));
    };
    if (size < 4) return cut();  // not even the magic
    if (std::memcmp(data, "ODM", 4) != 0) {
        return ErrorAt(0, "not an ODM file: the magic is \"" + PrintableBytes(data, 4) + "\", expected \"ODM\"");
    }
    if (size < kHeadSize) return cut();
    const auto header = file.Read<strOdmFileHdr>();
    const auto test = file.Read<strOdmFileEny>();
    out.title = FileText(test.title, sizeof test.title);
    out.date = FileDate{test.year, test.month, test.day, test.hour, test.minute, test.second};
    out.speed = test.speed;

    const int32_t count = test.count;
    if (count < 0) return ErrorAt(kCountOffset, ReaderFormat("measurement count %d is negative", count));
    const uint64_t n = static_cast<uint32_t>(count);
    const uint64_t expected = OdmFileSize(n);
    if (size < expected) {
        return ErrorAt(size, ReaderFormat("the file ends here, but %llu measurements need %llu bytes: it was cut short",
                                          Ull(n), Ull(expected)));
    }
    if (size > expected) {
        return ErrorAt(expected, ReaderFormat("%llu bytes after the trailer of %llu measurements",
                                              Ull(size - expected), Ull(n)));
    }

    const std::size_t body = static_cast<std::size_t>(expected - sizeof(uint64_t));
    OdmTrailerSum sum;
    sum.Add(data, body);
    out.measurements.resize(static_cast<std::size_t>(n));
    for (auto& m : out.measurements) {
        const auto record = file.Read<strOdmFileMed>();
        m = OdmMeasurement{record.number, record.code, record.value1, record.value2};
    }
    out.trailer = file.Read<uint64_t>();
    if (out.trailer != sum.Value()) {
        return ErrorAt(body, ReaderFormat("trailer %016llx does not match the contents (%016llx): the file was altered",
                                          Ull(out.trailer), Ull(sum.Value())));
    }

    const int32_t version = header.version;
    if (version != kOdmVersion) {
        return ErrorAt(offsetof(strOdmFileHdr, version), ReaderFormat("version %d, expected %d", version, kOdmVersion));
    }
    const int32_t tests = header.testCount;
    if (tests != 1) {
        return ErrorAt(offsetof(strOdmFileHdr, testCount), ReaderFormat("test count %d, expected 1", tests));
    }
    return out;
}

ReadResult<OdmData> ReadOdm(const std::string& path) { return ReadAndParse(path, ParseOdm); }

}  // namespace Corvane::Lumera
