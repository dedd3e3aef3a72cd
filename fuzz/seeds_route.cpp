// Seeds of the route fuzzers: route files of every shape the download meets (empty, small, with
// tables cut short, negative or huge counts, another magic, bytes after the analyses) under
// every packet length class, cancel and link fault; the same files for the route file reader;
// and route upload files, whole and damaged, for its reader.
#include <cstring>

#include "route_case.h"
#include "seeds.h"

namespace Corvane::Lumera::Fuzz {
namespace {

void Append(Bytes& b, const void* p, std::size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    b.insert(b.end(), bytes, bytes + n);
}
// The count goes out in the host's byte order, the same way ModelDownload reads it back with
// memcpy.
void AppendInt(Bytes& b, int32_t v) { Append(b, &v, 4); }

// n records of `size` bytes, each byte a pattern of (table, record, byte).
void AppendTable(Bytes& b, int table, int32_t n, std::size_t size) {
    // The count comes first, so a table of 0 records is just these four bytes.
    AppendInt(b, n);
    for (int32_t r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < size; ++i) b.push_back(static_cast<uint8_t>(static_cast<std::size_t>(table * 61 + r * 7) + i * 3 + 1));
    }
}

// The order and record sizes must match the tables of ModelDownload. With four zero counts the
// file is 26 bytes: 10 of magic and 16 of counts.
Bytes RouteFile(int32_t nr, int32_t nm, int32_t np, int32_t na) {
    Bytes b;
    Append(b, "ArchivoLRF", 10);
    AppendTable(b, 1, nr, 30);
    AppendTable(b, 2, nm, 30);
    AppendTable(b, 3, np, 78);
    AppendTable(b, 4, na, 26);
    return b;
}

// A drop of the whole size or more gives an empty file instead of wrapping round.
Bytes Cut(Bytes b, std::size_t drop) {
    b.resize(b.size() > drop ? b.size() - drop : 0);
    return b;
}

// The packet-length field for a usable length (1 to 502) and for an unusable one.
uint16_t Length(int L) { return static_cast<uint16_t>(L - 1); }
// From 0x8000 on, DecodeRouteCase picks the length by the low two bits: 0x8000 gives 0, 0x8002
// gives 503.
constexpr uint16_t kLengthZero = 0x8000;
constexpr uint16_t kLength503 = 0x8002;

// A route upload file: tables, analyses with `values` values each, and the closing counters.
Bytes UploadFile(int32_t nr, int32_t nm, int32_t np, const std::vector<uint16_t>& values) {
    Bytes b;
    Append(b, "ArchivoLRM", 10);
    AppendTable(b, 1, nr, 30);
    AppendTable(b, 2, nm, 30);
    AppendTable(b, 3, np, 78);
    AppendInt(b, static_cast<int32_t>(values.size()));
    for (std::size_t a = 0; a < values.size(); ++a) {
        uint8_t record[26] = {};
        record[2] = static_cast<uint8_t>(a % 2);  // kind: Esp, Fdo
        std::memcpy(record + 4, &values[a], 2);
        record[12] = 0x20;  // a measurement date
        const float level = 1.5f;
        std::memcpy(record + 18, &level, 4);
        Append(b, record, sizeof record);
        // The number of values stands twice, in the record at byte 4 and here as an int; the
        // count-mismatch seed makes the two disagree.
        AppendInt(b, values[a]);
        for (uint16_t v = 0; v < values[a]; ++v) {
            // Each value is sent as its low 24 bits, high byte first, with every third one
            // negative or zero: v = 1 gives 1000, bytes 00 03 E8; v = 3 gives -3000, bytes FF F4
            // 48.
            const int32_t value = (v % 3 == 0 ? -1 : 1) * v * 1000;
            b.push_back(static_cast<uint8_t>(value >> 16));
            b.push_back(static_cast<uint8_t>(value >> 8));
            b.push_back(static_cast<uint8_t>(value));
        }
    }
    AppendInt(b, 1);
    AppendInt(b, 0);
    AppendInt(b, 2);
    return b;
}

void PutRouteCase(const std::filesystem::path& dir, const std::string& name, uint16_t length, const Bytes& file,
                  uint8_t cancel = 0, uint8_t faultAt = 0, LinkFault fault = LinkFault::BadChecksum) {
    PutSeed(dir, name, RouteCaseBytes(length, cancel, faultAt, fault, file));
}

}  // namespace

void MakeRouteSeeds(const std::filesystem::path& downloadDir, const std::filesystem::path& readerDir,
                    const std::filesystem::path& uploadReaderDir) {
    const Bytes empty = RouteFile(0, 0, 0, 0);
    const Bytes small = RouteFile(2, 3, 4, 5);
    Bytes trailing = small;
    Append(trailing, "extra bytes after the analyses", 30);
    Bytes negative = RouteFile(1, 1, 1, 1);
    const int32_t minusOne = -1;
    // The offset, 78, holds only for one route and one machine: magic, then two counts each with a
    // 30-byte record.
    std::memcpy(negative.data() + 10 + 4 + 30 + 4 + 30, &minusOne, 4);  // the point count
    Bytes huge = RouteFile(0, 0, 0, 0);
    // 16777216 / 30 rounds down to 559240, the largest route count ModelDownload accepts. One more
    // is refused at the count itself; 559240 passes, and the file then ends before the next count.
    const int32_t areaFull = 0x0100'0000 / 30, pastArea = areaFull + 1;
    std::memcpy(huge.data() + 10, &pastArea, 4);
    Bytes fullButShort = RouteFile(0, 0, 0, 0);
    std::memcpy(fullButShort.data() + 10, &areaFull, 4);
    Bytes otherMagic = small;
    std::memcpy(otherMagic.data(), "ArchivoLRM", 10);

    // The points cut drops 100 bytes: the 4-byte analysis count and the last 96 bytes of points.
    // The model therefore ends with a file error while reading counts, before any write.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", empty},
        {"small", small},
        {"trailing-bytes", trailing},
        {"analyses-cut-short", Cut(small, 10)},
        {"points-cut-short", Cut(RouteFile(1, 1, 3, 0), 100)},
        {"counts-cut-short", Cut(empty, 2)},
        {"negative-count", negative},
        {"count-past-area", huge},
        {"count-fills-area", fullButShort},
        {"other-magic", otherMagic},
        {"nine-bytes", Bytes(empty.begin(), empty.begin() + 9)},
    };
    for (const auto& [name, file] : files) {
        PutRouteCase(downloadDir, name, Length(502), file);
        // The reader gets the bare file, without the five header bytes PutRouteCase puts in front.
        PutSeed(readerDir, name, file);
    }
    PutRouteCase(downloadDir, "small-L9", Length(9), small);
    PutRouteCase(downloadDir, "small-L1", Length(1), RouteFile(1, 1, 1, 1));
    // Four analyses are 104 bytes, exactly two packets of 52, so no short packet follows.
    PutRouteCase(downloadDir, "analyses-exact-packets-L52", Length(52), RouteFile(0, 0, 0, 4));
    PutRouteCase(downloadDir, "packets-of-256", Length(256), RouteFile(3, 3, 7, 100));
    PutRouteCase(downloadDir, "length-0", kLengthZero, small);
    PutRouteCase(downloadDir, "length-503", kLength503, small);
    PutRouteCase(downloadDir, "cancel-at-start", Length(502), small, kCancelAtStart);
    PutRouteCase(downloadDir, "cancel-after-clock", Length(9), small, 2);
    // At length 9 the analyses take writes 3 to 17 and the points start at 18, so event 20 falls
    // in the points. Write 21 is still made before the cancel takes effect.
    PutRouteCase(downloadDir, "cancel-in-points", Length(9), small, 20);
    PutRouteCase(downloadDir, "fault-start-mark", Length(502), small, 0, 1);
    PutRouteCase(downloadDir, "fault-in-points", Length(9), small, 0, 20, LinkFault::WrongAddress);
    // At length 502 each table of the small file fits one packet, so the end mark is write 7:
    // start mark, clock, four tables, end mark.
    PutRouteCase(downloadDir, "fault-end-mark", Length(502), small, 0, 7, LinkFault::WrongCount);
    PutRouteCase(downloadDir, "fault-clock", Length(502), empty, 0, 2, LinkFault::WrongCommand);

    const Bytes upload = UploadFile(2, 3, 4, {5, 0, 17});
    PutSeed(uploadReaderDir, "upload", upload);
    PutSeed(uploadReaderDir, "upload-empty", UploadFile(0, 0, 0, {}));
    // 13 bytes are the three closing counters and the last byte of the last value.
    PutSeed(uploadReaderDir, "upload-cut-short", Cut(upload, 13));
    Bytes extra = upload;
    extra.push_back(0);
    PutSeed(uploadReaderDir, "upload-extra-byte", extra);
    Bytes mismatch = upload;
    // Offset of the int after the first analysis record, past tables of 2, 3 and 4 records;
    // raising its low byte makes it 6 while the record still says 5.
    const std::size_t firstCount = 10 + 4 + 60 + 4 + 90 + 4 + 312 + 4 + 26;
    ++mismatch[firstCount];
    PutSeed(uploadReaderDir, "upload-count-mismatch", mismatch);
    PutSeed(uploadReaderDir, "route-file-given", small);
}

}  // namespace Corvane::Lumera::Fuzz
