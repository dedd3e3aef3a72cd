// The route file reader on any bytes: no crash, no hang, no allocation beyond what the bytes can
// hold. When it accepts a file, its tables must be the file's bytes in order: the magic, four
// counts each followed by exactly that many records, and the ignored bytes after them.
#include <cstring>

#include "fuzz_check.h"
#include "lumera/files/route_file_reader.h"
#include "readers/route_record_values.h"

namespace Corvane::Lumera::Fuzz {
namespace {

// A record's raw bytes are the file's, and its fields packed over them change none.
template <class Record>
bool SameRecord(const Record& record, const uint8_t* at) {
    const auto packed = Packed(record);
    return std::memcmp(record.raw.data(), at, record.raw.size()) == 0 &&
           std::memcmp(&packed, at, sizeof packed) == 0;
}

// Holds `records` to the count and records at `at`, and steps over them.
template <class Record>
void CheckTable(const uint8_t* data, std::size_t& at, const std::vector<Record>& records, const char* what) {
    int32_t count = 0;
    std::memcpy(&count, data + at, 4);
    Require(count >= 0 && records.size() == static_cast<std::size_t>(count), "%zu %s records, the file counts %d",
            records.size(), what, count);
    at += 4;
    for (const Record& record : records) {
        Require(SameRecord(record, data + at), "a %s record is not the file's bytes", what);
        at += record.raw.size();
    }
}

void Check(const RouteFileData& r, const uint8_t* data, std::size_t size) {
    Require(size >= 26 && std::memcmp(data, "ArchivoLRF", 10) == 0, "an accepted file without the magic");
    std::size_t at = 10;
    CheckTable(data, at, r.tables.routes, "route");
    CheckTable(data, at, r.tables.machines, "machine");
    CheckTable(data, at, r.tables.points, "point");
    CheckTable(data, at, r.analyses, "analysis");
    Require(at + r.trailingBytes == size, "the tables end at %zu and %ju bytes follow, in a %zu-byte file", at,
            static_cast<uintmax_t>(r.trailingBytes), size);
    (void)r.tables.MeasuredPoints();
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera;
    const auto result = ParseRouteFile(data, size);
    if (!result) {
        (void)result.error().Message();
        return 0;
    }
    Fuzz::Check(result.value(), data, size);
    return 0;
}
