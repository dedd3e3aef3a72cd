// The route upload file reader on any bytes: no crash, no hang, no allocation beyond what the
// bytes can hold. When it accepts a file, the file must be exactly what it gives: the magic, the
// route, machine and point tables, the uploaded analyses each with its record, a value count
// equal to the record's and the 3-byte big-endian values sign-extended, and the three closing
// counters last.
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

int32_t Int32At(const uint8_t* data, std::size_t at) {
    int32_t v = 0;
    std::memcpy(&v, data + at, 4);
    return v;
}

template <class Record>
void CheckTable(const uint8_t* data, std::size_t& at, const std::vector<Record>& records, const char* what) {
    const int32_t count = Int32At(data, at);
    Require(count >= 0 && records.size() == static_cast<std::size_t>(count), "%zu %s records, the file counts %d",
            records.size(), what, count);
    at += 4;
    for (const Record& record : records) {
        Require(SameRecord(record, data + at), "a %s record is not the file's bytes", what);
        at += record.raw.size();
    }
}

void Check(const RouteUploadData& r, const uint8_t* data, std::size_t size) {
    Require(size >= 10 && std::memcmp(data, "ArchivoLRM", 10) == 0, "an accepted file without the magic");
    std::size_t at = 10;
    CheckTable(data, at, r.tables.routes, "route");
    CheckTable(data, at, r.tables.machines, "machine");
    CheckTable(data, at, r.tables.points, "point");
    Require(Int32At(data, at) == static_cast<int32_t>(r.analyses.size()), "%zu analyses, the file counts %d",
            r.analyses.size(), Int32At(data, at));
    at += 4;
    for (std::size_t i = 0; i < r.analyses.size(); ++i) {
        const RouteUploadAnalysis& a = r.analyses[i];
        Require(SameRecord(a.record, data + at), "analysis %zu: not the file's record", i);
        at += a.record.raw.size();
        const uint16_t count = a.record.count;
        Require(Int32At(data, at) == count && a.values.size() == count,
                "analysis %zu: %zu values, its record counts %u", i, a.values.size(), unsigned{count});
        at += 4;
        for (const int32_t v : a.values) {
            const int32_t raw = data[at] << 16 | data[at + 1] << 8 | data[at + 2];
            Require(v == (raw ^ 0x800000) - 0x800000, "analysis %zu: value %d, the file holds 0x%06x", i, v, raw);
            at += 3;
        }
    }
    Require(at + 12 == size, "the closing counters at %zu of a %zu-byte file", at, size);
    Require(r.espNotUploaded == Int32At(data, at) && r.fdoNotUploaded == Int32At(data, at + 4) &&
                r.pointsNotMeasured == Int32At(data, at + 8),
            "the closing counters are not the file's");
    (void)r.tables.MeasuredPoints();
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera;
    const auto result = ParseRouteUpload(data, size);
    if (!result) {
        (void)result.error().Message();
        return 0;
    }
    Fuzz::Check(result.value(), data, size);
    return 0;
}
