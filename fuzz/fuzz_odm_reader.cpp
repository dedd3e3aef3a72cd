// The ODM reader on any bytes: no crash, no hang, no allocation beyond what the bytes can hold.
// When it accepts a file, the file must be exactly its header, test record, count measurements
// and trailer long, the measurements must be the bytes after the test record, and the trailer
// must be the weighted word sum of everything before it, worked out here once more.
#include <cstring>

#include "formats/odm_records.h"
#include "fuzz_check.h"
#include "lumera/files/odm_reader.h"

namespace Corvane::Lumera::Fuzz {
namespace {

// Words of the file before the trailer weighted 1, 2, 3 ..., an odd last byte one more.
uint64_t Trailer(const uint8_t* data, std::size_t length) {
    uint64_t sum = 0, k = 0;
    std::size_t i = 0;
    for (; i + 1 < length; i += 2) sum += (uint64_t{data[i]} | uint64_t{data[i + 1]} << 8) * ++k;
    if (i < length) sum += uint64_t{data[i]} * (k + 1);
    return sum ^ kOdmTrailerMask;
}

void Check(const OdmData& d, const uint8_t* data, std::size_t size) {
    strOdmFileHdr header;
    strOdmFileEny test;
    std::memcpy(&header, data, sizeof header);
    std::memcpy(&test, data + sizeof header, sizeof test);
    const int32_t count = test.count;
    Require(count >= 0 && d.measurements.size() == static_cast<std::size_t>(count),
            "%zu measurements, the test record says %d", d.measurements.size(), count);
    Require(size == 12 + 64 + 13 * d.measurements.size() + 8, "a %zu-byte file of %zu measurements",
            size, d.measurements.size());
    Require(std::memcmp(header.magic, "ODM", 4) == 0 && header.version == kOdmVersion &&
                header.testCount == 1,
            "an accepted file with another header");
    Require(d.speed == test.speed && d.date.year == test.year && d.date.second == test.second,
            "the test's values are not its record's");
    for (std::size_t i = 0; i < d.measurements.size(); ++i) {
        strOdmFileMed r;
        std::memcpy(&r, data + 76 + 13 * i, sizeof r);
        const OdmMeasurement& m = d.measurements[i];
        Require(m.number == r.number && m.code == r.code &&
                    std::memcmp(&m.value1, &r.value1, 4) == 0 &&
                    std::memcmp(&m.value2, &r.value2, 4) == 0,
                "measurement %zu is not the file's bytes", i);
    }
    const std::size_t body = size - 8;
    uint64_t stored = 0;
    std::memcpy(&stored, data + body, 8);
    Require(d.trailer == stored && stored == Trailer(data, body), "an accepted file whose trailer is wrong");
    (void)d.title;
    (void)d.date.Text();
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera;
    const auto result = ParseOdm(data, size);
    if (!result) {
        (void)result.error().Message();
        return 0;
    }
    Fuzz::Check(result.value(), data, size);
    return 0;
}
