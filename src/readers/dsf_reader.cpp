#include "lumera/files/dsf_reader.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "formats/dsf_records.h"
#include "lumera/files/file_text.h"
#include "readers/byte_cursor.h"
#include "readers/reader_text.h"
#include "readers/whole_file_reader.h"

namespace Corvane::Lumera {

namespace {

// A four-byte tag field against a tag text and its terminator.
bool TagIs(const char (&field)[4], const char* tag) { return std::memcmp(field, tag, 4) == 0; }

// Walks the blocks of a DSF file one after another, each checked against the kind's order and
// against the bytes that remain, and records them.
class BlockWalker {
public:
    BlockWalker(ByteCursor& file, std::vector<DsfBlock>& blocks) : file_(file), blocks_(blocks) {}

    // The payload of the next block, which must be a `tag` block; `role` says which one the
    // kind's order wants there ("point 2 of 3"), for the message.
    ReadResult<ByteCursor> Next(const char* tag, const std::string& role = {}) {
        const uint64_t at = file_.Offset();
        const std::string wanted = role.empty() ? std::string(tag) : std::string(tag) + " (" + role + ")";
        if (file_.AtEnd()) {
            return ErrorAt(at, ReaderFormat("the file ends where block %s was due: it was cut short",
                                            wanted.c_str()));
        }
        if (file_.Remaining() < sizeof(strDsfBlockHdr)) {
            return ErrorAt(at, ReaderFormat("block header cut short (%zu of %zu bytes): the file "
                                            "was cut short", file_.Remaining(), sizeof(strDsfBlockHdr)));
        }
        const auto hdr = file_.Read<strDsfBlockHdr>();
        const std::string found = PrintableBytes(hdr.tag, sizeof hdr.tag);
        if (!TagIs(hdr.tag, tag)) {
            return ErrorAt(at, ReaderFormat("block \"%s\" where block %s was expected", found.c_str(),
                                            wanted.c_str()));
        }
        const int32_t length = hdr.length;
        if (length < 0) {
            return ErrorAt(at, ReaderFormat("block %s length %d is negative", tag, length));
        }
        if (static_cast<uint64_t>(length) > file_.Remaining()) {
            return ErrorAt(at, ReaderFormat("block %s length %d runs past the end of the file "
                                            "(%llu bytes)", tag, length,
                                            static_cast<unsigned long long>(file_.Offset() + file_.Remaining())));
        }
        blocks_.push_back(DsfBlock{tag, at, static_cast<uint32_t>(length)});
        return file_.Sub(static_cast<std::size_t>(length));
    }

    // As Next, for a block whose payload is one record of `size` bytes.
    ReadResult<ByteCursor> NextFixed(const char* tag, std::size_t size, const std::string& role = {}) {
        auto payload = Next(tag, role);
        if (payload && payload.value().Remaining() != size) {
            return ErrorAt(Last().offset, ReaderFormat("block %s length %u, expected %zu", tag,
                                                       Last().length, size));
        }
        return payload;
    }

    // After the FCH block the file must end.
    std::optional<ReadError> End() const {
        if (file_.AtEnd()) return std::nullopt;
        return ErrorAt(file_.Offset(), ReaderFormat("%zu bytes after the FCH block, which ends the file",
                                                     file_.Remaining()));
    }

    const DsfBlock& Last() const { return blocks_.back(); }

private:
    ByteCursor& file_;
    std::vector<DsfBlock>& blocks_;
};

// The file offset of a field of the record that starts at `start`.
#define FIELD_AT(start, Record, field) ((start) + offsetof(Record, field))

// Reads the kind's measurement header at the start of a MED payload.
template <class Hdr>
std::optional<ReadError> MedHeader(const DsfBlock& block, ByteCursor& payload, const char* what, Hdr& hdr) {
    if (payload.Remaining() < sizeof(Hdr)) {
        return ErrorAt(block.offset, ReaderFormat("block MED length %u is shorter than the %zu-byte %s header",
                                                  block.length, sizeof(Hdr), what));
    }
    hdr = payload.Read<Hdr>();
    return std::nullopt;
}

std::optional<ReadError> NotNegative(int32_t count, uint64_t at, const char* what) {
    if (count >= 0) return std::nullopt;
    return ErrorAt(at, ReaderFormat("%s %d is negative", what, count));
}

// What follows the header in a block must be exactly `items` items of `itemSize` bytes.
std::optional<ReadError> ItemsFill(const DsfBlock& block, const ByteCursor& rest, std::size_t headerSize,
                                   uint64_t items, std::size_t itemSize, const char* what) {
    const uint64_t expected = headerSize + items * itemSize;
    if (rest.Remaining() == items * itemSize) return std::nullopt;
    return ErrorAt(block.offset,
                   ReaderFormat("block %s length %u does not match its header: %zu bytes and %llu %s of "
                                "%zu bytes make %llu", block.tag.c_str(), block.length, headerSize,
                                static_cast<unsigned long long>(items), what, itemSize,
                                static_cast<unsigned long long>(expected)));
}

// n floats; the caller has checked that they are there.
std::vector<float> Floats(ByteCursor& in, std::size_t n) {
    std::vector<float> values(n);
    if (n > 0) in.ReadBytes(values.data(), n * sizeof(float));
    return values;
}

template <class Record>
Record Only(ReadResult<ByteCursor>& payload) {
    return payload.value().Read<Record>();
}

// A text field (a point or sensor name) as UTF-8, up to its terminator or the field's end.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
    return FileText(field, N);
}

DsfPoint PointOf(const strDsfPntHdr& p) { return DsfPoint{Text(p.name), p.number, p.direction}; }

// The values of a spectrum's or a waveform's MED header.
void Take(DsfSpectrum& out, const strDsfEspMedHdr& h) {
    out.variable = h.variable;
    out.span = h.span;
    out.factorC = h.factorC;
    out.speed = h.speed;
}
void Take(DsfWaveform& out, const strDsfFdoMedHdr& h) {
    out.variable = h.variable;
    out.sampleRate = h.sampleRate;
    out.speed = h.speed;
}

// ESP and FDO: MED with a header and `count` floats, then PNT.
template <class Linear, class Hdr>
ReadResult<Linear> ParseLinear(BlockWalker& walker, const char* what) {
    Linear out;
    auto med = walker.Next(kDsfTagMed);
    if (!med) return med.error();
    ByteCursor& p = med.value();
    const DsfBlock block = walker.Last();
    const uint64_t start = p.Offset();
    Hdr header{};
    if (auto e = MedHeader(block, p, what, header)) return *e;
    Take(out, header);
    const int32_t count = header.count;
    if (auto e = NotNegative(count, FIELD_AT(start, Hdr, count), "value count")) return *e;
    if (auto e = ItemsFill(block, p, sizeof(Hdr), static_cast<uint32_t>(count), sizeof(float), "values")) return *e;
    out.values = Floats(p, static_cast<uint32_t>(count));

    auto pnt = walker.NextFixed(kDsfTagPnt, sizeof(strDsfPntHdr));
    if (!pnt) return pnt.error();
    out.point = PointOf(Only<strDsfPntHdr>(pnt));
    return out;
}

ReadResult<DsfOrbit> ParseOrbit(BlockWalker& walker) {
    DsfOrbit out;
    auto med = walker.Next(kDsfTagMed);
    if (!med) return med.error();
    ByteCursor& p = med.value();
    const DsfBlock block = walker.Last();
    const uint64_t start = p.Offset();
    strDsfOrbMedHdr h{};
    if (auto e = MedHeader(block, p, "orbit", h)) return *e;
    out.variable = h.variable;
    out.sampleRate = h.sampleRate;
    out.syncSampling = h.syncSampling;
    out.speed = h.speed;
    const int32_t c1 = h.count1, c2 = h.count2, t = h.triggerCount;
    if (auto e = NotNegative(c1, FIELD_AT(start, strDsfOrbMedHdr, count1), "channel 1 count")) return *e;
    if (auto e = NotNegative(c2, FIELD_AT(start, strDsfOrbMedHdr, count2), "channel 2 count")) return *e;
    if (auto e = NotNegative(t, FIELD_AT(start, strDsfOrbMedHdr, triggerCount), "trigger count")) return *e;
    const uint64_t items = uint64_t{static_cast<uint32_t>(c1)} + static_cast<uint32_t>(c2) + static_cast<uint32_t>(t);
    if (auto e = ItemsFill(block, p, sizeof(strDsfOrbMedHdr), items, sizeof(float), "values")) return *e;
    out.channel1 = Floats(p, static_cast<uint32_t>(c1));
    out.channel2 = Floats(p, static_cast<uint32_t>(c2));
    out.triggerTimes = Floats(p, static_cast<uint32_t>(t));

    auto apy = walker.NextFixed(kDsfTagApy, sizeof(strDsfApyHdr));
    if (!apy) return apy.error();
    const auto sensors = Only<strDsfApyHdr>(apy);
    out.sensors.name = Text(sensors.name);
    out.sensors.number = sensors.number;
    for (std::size_t i = 0; i < 3; ++i) {
        out.sensors.sensorNames[i] = Text(sensors.sensorName[i]);
        out.sensors.sensorValues[i] = sensors.sensorValue[i];
    }
    return out;
}

ReadResult<DsfTrend> ParseTrend(BlockWalker& walker) {
    DsfTrend out;
    auto med = walker.NextFixed(kDsfTagMed, sizeof(strDsfTrdMedHdr));
    if (!med) return med.error();
    const auto header = Only<strDsfTrdMedHdr>(med);
    const unsigned points = header.pointCount;
    const unsigned curves = header.curveCount;

    for (unsigned i = 0; i < points; ++i) {
        auto pnt = walker.NextFixed(kDsfTagPnt, sizeof(strDsfPntHdr), ReaderFormat("point %u of %u", i + 1, points));
        if (!pnt) return pnt.error();
        out.points.push_back(PointOf(Only<strDsfPntHdr>(pnt)));
    }
    for (unsigned i = 0; i < curves; ++i) {
        auto crv = walker.Next(kDsfTagCrv, ReaderFormat("curve %u of %u", i + 1, curves));
        if (!crv) return crv.error();
        ByteCursor& p = crv.value();
        const DsfBlock block = walker.Last();
        const uint64_t start = p.Offset();
        if (p.Remaining() < sizeof(strDsfTrdCrvHdr)) {
            return ErrorAt(block.offset, ReaderFormat("block CRV length %u is shorter than the %zu-byte curve header",
                                                      block.length, sizeof(strDsfTrdCrvHdr)));
        }
        const auto h = p.Read<strDsfTrdCrvHdr>();
        DsfCurve curve;
        curve.point = h.point;
        curve.variable = h.variable;
        curve.interval = h.interval;
        const unsigned point = h.point;
        if (point >= points) {
            return ErrorAt(FIELD_AT(start, strDsfTrdCrvHdr, point),
                           ReaderFormat("curve %u belongs to point %u, but the file has %u points", i + 1, point, points));
        }
        const int32_t count = h.count;
        if (auto e = NotNegative(count, FIELD_AT(start, strDsfTrdCrvHdr, count), "curve value count")) return *e;
        if (auto e = ItemsFill(block, p, sizeof(strDsfTrdCrvHdr), static_cast<uint32_t>(count), sizeof(float), "values")) {
            return *e;
        }
        curve.values = Floats(p, static_cast<uint32_t>(count));
        out.curves.push_back(std::move(curve));
    }
    return out;
}

ReadResult<DsfVector> ParseVector(BlockWalker& walker) {
    DsfVector out;
    auto med = walker.Next(kDsfTagMed);
    if (!med) return med.error();
    ByteCursor& p = med.value();
    const DsfBlock block = walker.Last();
    const uint64_t start = p.Offset();
    strDsfVctMedHdr header{};
    if (auto e = MedHeader(block, p, "vector", header)) return *e;
    out.variable = header.variable;
    out.interval = header.interval;
    out.flag = header.flag;
    const int32_t count = header.count;
    if (auto e = NotNegative(count, FIELD_AT(start, strDsfVctMedHdr, count), "sample count")) return *e;
    if (auto e = ItemsFill(block, p, sizeof(strDsfVctMedHdr), static_cast<uint32_t>(count), sizeof(strDsfVctData),
                           "samples")) {
        return *e;
    }
    out.samples.resize(static_cast<uint32_t>(count));
    for (auto& s : out.samples) {
        const auto sample = p.Read<strDsfVctData>();
        s = DsfVectorSample{sample.valid == kDsfVctValid, sample.value1, sample.value2,
                            sample.value3};
    }

    auto pnt = walker.NextFixed(kDsfTagPnt, sizeof(strDsfPntHdr));
    if (!pnt) return pnt.error();
    out.point = PointOf(Only<strDsfPntHdr>(pnt));
    return out;
}

#undef FIELD_AT

std::optional<DsfKind> KindOf(const char (&tag)[4]) {
    if (TagIs(tag, "ESP")) return DsfKind::Spectrum;
    if (TagIs(tag, "FDO")) return DsfKind::Waveform;
    if (TagIs(tag, "ORB")) return DsfKind::Orbit;
    if (TagIs(tag, "TRD")) return DsfKind::Trend;
    if (TagIs(tag, "VCT")) return DsfKind::Vector;
    return std::nullopt;
}

// The kind's blocks from MED up to (not including) FCH, into `content`.
template <class Content>
std::optional<ReadError> ParseContent(DsfKind kind, BlockWalker& walker, Content& content) {
    auto keep = [&content](auto&& result) -> std::optional<ReadError> {
        if (!result) return result.error();
        content = std::move(result).value();
        return std::nullopt;
    };
    switch (kind) {
        case DsfKind::Spectrum: return keep(ParseLinear<DsfSpectrum, strDsfEspMedHdr>(walker, "spectrum"));
        case DsfKind::Waveform: return keep(ParseLinear<DsfWaveform, strDsfFdoMedHdr>(walker, "waveform"));
        case DsfKind::Orbit: return keep(ParseOrbit(walker));
        case DsfKind::Trend: return keep(ParseTrend(walker));
        case DsfKind::Vector: return keep(ParseVector(walker));
    }
    return std::nullopt;
}

float Ratio(double numerator, double denominator) { return static_cast<float>(numerator / denominator); }

}  // namespace

const char* DsfKindTag(DsfKind kind) {
    switch (kind) {
        case DsfKind::Spectrum: return "ESP";
        case DsfKind::Waveform: return "FDO";
        case DsfKind::Orbit: return "ORB";
        case DsfKind::Trend: return "TRD";
        case DsfKind::Vector: return "VCT";
    }
    return "";
}

ReadResult<DsfData> ParseDsf(const uint8_t* data, std::size_t size) {
    ByteCursor file(data, size);
    if (size < sizeof(strDsfFileHdr)) {
        return ErrorAt(0, ReaderFormat("file header cut short (%zu of %zu bytes)", size, sizeof(strDsfFileHdr)));
    }
    DsfData out;
    const auto header = file.Read<strDsfFileHdr>();
    if (!TagIs(header.magic, "DSF")) {
        return ErrorAt(0, "not a DSF file: the magic is \"" + PrintableBytes(header.magic, 4) +
                              "\", expected \"DSF\"");
    }
    const int16_t version = header.version;
    if (version != kDsfVersion) {
        return ErrorAt(offsetof(strDsfFileHdr, version), ReaderFormat("version %d, expected %d", version, kDsfVersion));
    }
    const auto kind = KindOf(header.kind);
    if (!kind) {
        return ErrorAt(
            offsetof(strDsfFileHdr, kind),
            "unknown kind \"" + PrintableBytes(header.kind, 4) + "\" (ESP, FDO, ORB, TRD or VCT)");
    }
    out.kind = *kind;
    out.index = header.index;

    BlockWalker walker(file, out.blocks);
    if (auto e = ParseContent(out.kind, walker, out.content)) return *e;
    auto fch = walker.NextFixed(kDsfTagFch, sizeof(strDsfFecha));
    if (!fch) return fch.error();
    const auto date = Only<strDsfFecha>(fch);
    out.date = FileDate{date.year, date.month, date.day, date.hour, date.minute, date.second};
    if (auto e = walker.End()) return *e;
    return out;
}

ReadResult<DsfData> ReadDsf(const std::string& path) { return ReadAndParse(path, ParseDsf); }

float DsfSpectrum::Frequency(std::size_t i) const {
    if (values.size() < 2) return 0.0f;
    return Ratio(static_cast<double>(i) * static_cast<double>(span),
                 static_cast<double>(values.size() - 1));
}

float DsfWaveform::Time(std::size_t i) const {
    return Ratio(static_cast<double>(i), static_cast<double>(sampleRate));
}

float DsfOrbit::Time(std::size_t i) const {
    return Ratio(static_cast<double>(i), static_cast<double>(sampleRate));
}

float DsfCurve::Time(std::size_t r) const {
    return static_cast<float>(static_cast<double>(r) * static_cast<double>(interval));
}

float DsfVector::Time(std::size_t r) const {
    return static_cast<float>(static_cast<double>(r) * static_cast<double>(interval));
}

std::string DsfTrend::CurveName(std::size_t c) const {
    const DsfCurve& curve = curves.at(c);
    const unsigned point = curve.point;
    std::string name = point < points.size() ? points[point].name : std::string();
    if (name.empty()) name = "point " + std::to_string(point);
    const std::string quantity = DsfVariableName(curve.variable);
    return name == quantity ? name : name + " " + quantity;
}

std::string DsfVariableName(int8_t variable) {
    switch (variable) {
        case 1: return "ACL";
        case 2: return "VEL";
        case 3: return "DES";
        case 4: return "ENV";
        case 6: return "COR";
        case kDsfVarTrigger: return "TRIGGER";
        case kDsfVarVector1: return "VECTOR1";
        case kDsfVarVector2: return "VECTOR2";
        default: return "VAR" + std::to_string(variable);
    }
}

}  // namespace Corvane::Lumera
