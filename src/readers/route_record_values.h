// The route records between their packed form (formats/route_records.h, as the files and the
// instrument hold them) and the plain records of route_file_reader.h: a plain record keeps the
// packed one's bytes in `raw` and its named fields as values; packing writes the fields over
// the raw bytes.
#pragma once

#include <cstring>
#include <vector>

#include "formats/route_records.h"
#include "lumera/files/route_file_reader.h"

namespace Corvane::Lumera {

static_assert(sizeof(RouteRecord::raw) == sizeof(strRegistroRuta));
static_assert(sizeof(MachineRecord::raw) == sizeof(strRegistroMaquina));
static_assert(sizeof(PointRecord::raw) == sizeof(strRegistroPunto));
static_assert(sizeof(AnalysisRecord::raw) == sizeof(strRegistroAnalisis));
static_assert(kAnalysisSpectrum == kAnlKindEsp && kAnalysisWaveform == kAnlKindFdo);

template <class Plain, class Packed>
Plain RawOf(const Packed& packed) {
    Plain plain;
    std::memcpy(plain.raw.data(), &packed, sizeof packed);
    return plain;
}

template <class Packed, class Plain>
Packed PackedRaw(const Plain& plain) {
    Packed packed;
    std::memcpy(&packed, plain.raw.data(), sizeof packed);
    return packed;
}

inline RouteRecord Plain(const strRegistroRuta& r) { return RawOf<RouteRecord>(r); }
inline MachineRecord Plain(const strRegistroMaquina& m) { return RawOf<MachineRecord>(m); }
inline PointRecord Plain(const strRegistroPunto& p) {
    PointRecord out = RawOf<PointRecord>(p);
    out.date = p.date;
    return out;
}
inline AnalysisRecord Plain(const strRegistroAnalisis& a) {
    AnalysisRecord out = RawOf<AnalysisRecord>(a);
    out.kind = a.kind;
    out.count = a.count;
    out.date = a.date;
    out.floatValue = a.floatValue;
    out.dataOffset = DataOffset(a);
    return out;
}

inline strRegistroRuta Packed(const RouteRecord& r) { return PackedRaw<strRegistroRuta>(r); }
inline strRegistroMaquina Packed(const MachineRecord& m) {
    return PackedRaw<strRegistroMaquina>(m);
}
inline strRegistroPunto Packed(const PointRecord& p) {
    auto out = PackedRaw<strRegistroPunto>(p);
    out.date = p.date;
    return out;
}
// Bits 24 to 31 of dataOffset are dropped; byte 25 stays as raw has it.
inline strRegistroAnalisis Packed(const AnalysisRecord& a) {
    auto out = PackedRaw<strRegistroAnalisis>(a);
    out.kind = a.kind;
    out.count = a.count;
    out.date = a.date;
    out.floatValue = a.floatValue;
    SetDataOffset(out, a.dataOffset);
    return out;
}

// Every record of a table, packed or plain.
template <class Record>
auto PackedAll(const std::vector<Record>& records) {
    std::vector<decltype(Packed(records.front()))> out;
    out.reserve(records.size());
    for (const Record& r : records) out.push_back(Packed(r));
    return out;
}
template <class Record>
auto PlainAll(const std::vector<Record>& records) {
    std::vector<decltype(Plain(records.front()))> out;
    out.reserve(records.size());
    for (const Record& r : records) out.push_back(Plain(r));
    return out;
}

}  // namespace Corvane::Lumera
