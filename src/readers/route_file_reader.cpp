#include "lumera/files/route_file_reader.h"

#include <cstring>
#include <optional>

#include "formats/route_file_format.h"
#include "formats/wire_records.h"
#include "readers/byte_cursor.h"
#include "readers/reader_text.h"
#include "readers/route_record_values.h"
#include "readers/whole_file_reader.h"

namespace Corvane::Lumera {

namespace {

unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

std::optional<ReadError> Magic(ByteCursor& in, const char* magic, const char* what) {
    char found[kMagicSize] = {};
    if (!in.ReadBytes(found, sizeof found)) {
        return ErrorAt(in.Remaining(), ReaderFormat("the file ends inside the %u-byte magic of a %s: it was cut short",
                                                    kMagicSize, what));
    }
    if (std::memcmp(found, magic, kMagicSize) != 0) {
        return ErrorAt(0, ReaderFormat("not a %s: the magic is \"%s\", expected \"%s\"", what,
                                       PrintableBytes(found, sizeof found).c_str(), magic));
    }
    return std::nullopt;
}

// An int32 that must be there; `what` names it in the message.
std::optional<ReadError> Int(ByteCursor& in, const char* what, int32_t& value) {
    const uint64_t at = in.Offset();
    if (in.Remaining() < sizeof value) {
        return ErrorAt(at, ReaderFormat("the file ends inside the %s (%zu of 4 bytes): it was cut short", what,
                                        in.Remaining()));
    }
    value = in.Read<int32_t>();
    return std::nullopt;
}

// An int32 count and that many records, each stored as a packed Record.
template <class Record, class Value>
std::optional<ReadError> Table(ByteCursor& in, const char* what, std::vector<Value>& out) {
    const uint64_t at = in.Offset();
    int32_t count = 0;
    if (auto e = Int(in, (std::string(what) + " count").c_str(), count)) return e;
    if (count < 0) return ErrorAt(at, ReaderFormat("%s count %d is negative", what, count));
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(count)} * sizeof(Record);
    if (bytes > in.Remaining()) {
        return ErrorAt(at, ReaderFormat("%d %s records of %zu bytes run past the end of the file (%llu bytes): "
                                        "it was cut short", count, what, sizeof(Record),
                                        Ull(in.Offset() + in.Remaining())));
    }
    out.resize(static_cast<uint32_t>(count));
    for (Value& record : out) record = Plain(in.Read<Record>());
    return std::nullopt;
}

std::optional<ReadError> Tables(ByteCursor& in, RouteTables& t) {
    if (auto e = Table<strRegistroRuta>(in, "route", t.routes)) return e;
    if (auto e = Table<strRegistroMaquina>(in, "machine", t.machines)) return e;
    return Table<strRegistroPunto>(in, "point", t.points);
}

// One uploaded analysis: its record, an int32 equal to its count, and count 3-byte values.
std::optional<ReadError> UploadedAnalysis(ByteCursor& in, uint32_t number, uint32_t total, RouteUploadAnalysis& a) {
    const uint64_t at = in.Offset();
    if (in.Remaining() < sizeof(strRegistroAnalisis)) {
        return ErrorAt(
            at,
            ReaderFormat("the file ends inside analysis %u of %u (%zu of %zu record bytes): it was "
                         "cut short",
                         number, total, in.Remaining(), sizeof(strRegistroAnalisis)));
    }
    a.record = Plain(in.Read<strRegistroAnalisis>());
    const uint64_t countAt = in.Offset();
    int32_t count = 0;
    if (auto e = Int(in, ReaderFormat("value count of analysis %u of %u", number, total).c_str(), count)) return e;
    const uint16_t recordCount = a.record.count;
    if (count != int32_t{recordCount}) {
        return ErrorAt(countAt, ReaderFormat("analysis %u of %u: value count %d, but its record counts %u", number,
                                             total, count, unsigned{recordCount}));
    }
    const uint64_t bytes = uint64_t{recordCount} * sizeof(strU24);
    if (bytes > in.Remaining()) {
        return ErrorAt(countAt, ReaderFormat("analysis %u of %u: %u values of 3 bytes run past the end of the file "
                                             "(%llu bytes): it was cut short", number, total, unsigned{recordCount},
                                             Ull(in.Offset() + in.Remaining())));
    }
    a.values.resize(recordCount);
    for (int32_t& v : a.values) v = word2long(in.Read<strU24>());
    return std::nullopt;
}

}  // namespace

std::size_t RouteTables::MeasuredPoints() const {
    std::size_t n = 0;
    for (const PointRecord& p : points) {
        if (p.date != 0) ++n;
    }
    return n;
}

ReadResult<RouteFileData> ParseRouteFile(const uint8_t* data, std::size_t size) {
    ByteCursor in(data, size);
    RouteFileData out;
    if (auto e = Magic(in, kRouteFileMagic, "route file")) return *e;
    if (auto e = Tables(in, out.tables)) return *e;
    if (auto e = Table<strRegistroAnalisis>(in, "analysis", out.analyses)) return *e;
    out.trailingBytes = in.Remaining();
    return out;
}

ReadResult<RouteFileData> ReadRouteFile(const std::string& path) { return ReadAndParse(path, ParseRouteFile); }

ReadResult<RouteUploadData> ParseRouteUpload(const uint8_t* data, std::size_t size) {
    ByteCursor in(data, size);
    RouteUploadData out;
    if (auto e = Magic(in, kUploadFileMagic, "route upload file")) return *e;
    if (auto e = Tables(in, out.tables)) return *e;

    const uint64_t kAt = in.Offset();
    int32_t uploaded = 0;
    if (auto e = Int(in, "uploaded analysis count", uploaded)) return *e;
    if (uploaded < 0) return ErrorAt(kAt, ReaderFormat("uploaded analysis count %d is negative", uploaded));
    // Each analysis takes at least its record and its count: no more can be in the file.
    const uint64_t least = uint64_t{static_cast<uint32_t>(uploaded)} * (sizeof(strRegistroAnalisis) + 4);
    if (least > in.Remaining()) {
        return ErrorAt(kAt, ReaderFormat("%d uploaded analyses need at least %llu bytes, but %zu remain: it was cut "
                                         "short", uploaded, Ull(least), in.Remaining()));
    }
    const auto total = static_cast<uint32_t>(uploaded);
    out.analyses.resize(total);
    for (uint32_t i = 0; i < total; ++i) {
        if (auto e = UploadedAnalysis(in, i + 1, total, out.analyses[i])) return *e;
    }

    if (auto e = Int(in, "closing count of Esp analyses not uploaded", out.espNotUploaded)) return *e;
    if (auto e = Int(in, "closing count of Fdo analyses not uploaded", out.fdoNotUploaded)) return *e;
    if (auto e = Int(in, "closing count of points not measured", out.pointsNotMeasured)) return *e;
    if (!in.AtEnd()) {
        return ErrorAt(in.Offset(), ReaderFormat("%zu bytes after the closing counters, which end the file",
                                                 in.Remaining()));
    }
    return out;
}

ReadResult<RouteUploadData> ReadRouteUpload(const std::string& path) { return ReadAndParse(path, ParseRouteUpload); }

}  // namespace Corvane::Lumera
