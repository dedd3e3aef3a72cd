// The DSF reader on any bytes: no crash, no hang, no allocation beyond what the bytes can hold.
// When it accepts a file, what it gives must agree with itself and with the bytes: the blocks
// tile the file from the end of its header to its last byte in the kind's order, every count
// matches the items read and the length of its block, and every curve belongs to a point.
#include <cstring>
#include <variant>

#include "formats/dsf_records.h"
#include "fuzz_check.h"
#include "lumera/files/dsf_reader.h"

namespace Corvane::Lumera::Fuzz {
namespace {

constexpr uint64_t kFileHeader = sizeof(strDsfFileHdr);
constexpr uint64_t kBlockHeader = sizeof(strDsfBlockHdr);

// The record of type R at `offset` of the file's bytes.
template <class R>
R At(const uint8_t* data, uint64_t offset) {
    R r;
    std::memcpy(&r, data + offset, sizeof r);
    return r;
}

// The header of block b's payload.
template <class R>
R Payload(const uint8_t* data, const DsfBlock& b) {
    return At<R>(data, b.offset + kBlockHeader);
}

void CheckBlocks(const DsfData& d, const uint8_t* data, std::size_t size) {
    uint64_t at = kFileHeader;
    for (const DsfBlock& b : d.blocks) {
        Require(b.offset == at, "block %s at %ju, the previous block ended at %ju", b.tag.c_str(),
                static_cast<uintmax_t>(b.offset), static_cast<uintmax_t>(at));
        at += kBlockHeader + b.length;
    }
    Require(at == size, "the blocks end at %ju of a %zu-byte file", static_cast<uintmax_t>(at), size);
    Require(!d.blocks.empty() && d.blocks.front().tag == "MED" && d.blocks.back().tag == "FCH",
            "an accepted file does not run from MED to FCH");
    Require(d.blocks.back().length == sizeof(strDsfFecha), "FCH length %u", d.blocks.back().length);
    const auto header = At<strDsfFileHdr>(data, 0);
    Require(std::memcmp(header.kind, DsfKindTag(d.kind), 4) == 0, "kind tag and kind disagree");
    Require(d.index == header.index, "index %d, the header says %d", d.index, int{header.index});
    const auto date = Payload<strDsfFecha>(data, d.blocks.back());
    Require(d.date.year == date.year && d.date.month == date.month && d.date.day == date.day &&
                d.date.hour == date.hour && d.date.minute == date.minute &&
                d.date.second == date.second,
            "the date is not the FCH block's");
}

// The MED block holds the header and exactly `items` items of `itemSize` bytes.
void CheckMed(const DsfData& d, std::size_t headerSize, uint64_t items, uint64_t itemSize) {
    Require(d.blocks.front().length == headerSize + items * itemSize,
            "MED length %u, but its header and counts make %ju", d.blocks.front().length,
            static_cast<uintmax_t>(headerSize + items * itemSize));
}

// A point as the reader gives it against its PNT block.
void CheckPoint(const DsfPoint& p, const uint8_t* data, const DsfBlock& b) {
    const auto pnt = Payload<strDsfPntHdr>(data, b);
    Require(b.tag == "PNT" && p.number == pnt.number && p.direction == pnt.direction,
            "point not its block's");
    Require(p.name.find('\0') == std::string::npos, "a point name holding a NUL");
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void CheckContent(const DsfData& d, const uint8_t* data) {
    const auto blocks = d.blocks.size();
    const DsfBlock& med = d.blocks.front();
    if (const auto* s = std::get_if<DsfSpectrum>(&d.content)) {
        Require(d.kind == DsfKind::Spectrum && blocks == 3, "spectrum of %zu blocks", blocks);
        const auto h = Payload<strDsfEspMedHdr>(data, med);
        Require(s->values.size() == static_cast<std::size_t>(h.count), "spectrum count");
        Require(s->variable == h.variable && SameBits(s->span, h.span) &&
                    SameBits(s->speed, h.speed) && SameBits(s->factorC, h.factorC),
                "spectrum header");
        CheckMed(d, sizeof h, s->values.size(), 4);
        CheckPoint(s->point, data, d.blocks[1]);
        if (!s->values.empty()) (void)s->Frequency(s->values.size() - 1);
    } else if (const auto* w = std::get_if<DsfWaveform>(&d.content)) {
        Require(d.kind == DsfKind::Waveform && blocks == 3, "waveform of %zu blocks", blocks);
        const auto h = Payload<strDsfFdoMedHdr>(data, med);
        Require(w->values.size() == static_cast<std::size_t>(h.count), "waveform count");
        Require(w->variable == h.variable && SameBits(w->sampleRate, h.sampleRate) &&
                    SameBits(w->speed, h.speed),
                "waveform header");
        CheckMed(d, sizeof h, w->values.size(), 4);
        CheckPoint(w->point, data, d.blocks[1]);
        (void)w->Time(w->values.size());
    } else if (const auto* o = std::get_if<DsfOrbit>(&d.content)) {
        Require(d.kind == DsfKind::Orbit && blocks == 3, "orbit of %zu blocks", blocks);
        const auto h = Payload<strDsfOrbMedHdr>(data, med);
        Require(o->channel1.size() == static_cast<std::size_t>(h.count1) &&
                    o->channel2.size() == static_cast<std::size_t>(h.count2) &&
                    o->triggerTimes.size() == static_cast<std::size_t>(h.triggerCount),
                "orbit counts");
        Require(o->syncSampling == h.syncSampling && SameBits(o->sampleRate, h.sampleRate),
                "orbit header");
        CheckMed(d, sizeof h, o->channel1.size() + o->channel2.size() + o->triggerTimes.size(), 4);
        const auto apy = Payload<strDsfApyHdr>(data, d.blocks[1]);
        Require(o->sensors.number == apy.number, "orbit point number");
        for (std::size_t i = 0; i < 3; ++i) {
            Require(SameBits(o->sensors.sensorValues[i], apy.sensorValue[i]), "sensor %zu value",
                    i);
        }
        (void)o->Time(o->channel1.size());
    } else if (const auto* t = std::get_if<DsfTrend>(&d.content)) {
        Require(d.kind == DsfKind::Trend, "trend content for another kind");
        const auto h = Payload<strDsfTrdMedHdr>(data, med);
        Require(t->points.size() == h.pointCount && t->curves.size() == h.curveCount,
                "trend: %zu points and %zu curves, its header says %u and %u", t->points.size(),
                t->curves.size(), unsigned{h.pointCount}, unsigned{h.curveCount});
        Require(blocks == 2 + t->points.size() + t->curves.size(), "trend of %zu blocks", blocks);
        for (std::size_t p = 0; p < t->points.size(); ++p)
            CheckPoint(t->points[p], data, d.blocks[1 + p]);
        for (std::size_t c = 0; c < t->curves.size(); ++c) {
            const DsfCurve& curve = t->curves[c];
            const DsfBlock& block = d.blocks[1 + t->points.size() + c];
            const auto crv = Payload<strDsfTrdCrvHdr>(data, block);
            Require(curve.point < t->points.size() && curve.point == crv.point,
                    "curve %zu of point %u", c, unsigned{curve.point});
            Require(curve.values.size() == static_cast<std::size_t>(crv.count), "curve count");
            Require(block.tag == "CRV" && block.length == sizeof crv + 4 * curve.values.size(),
                    "curve %zu block", c);
            (void)t->CurveName(c);
            (void)curve.Time(curve.values.size());
        }
    } else if (const auto* v = std::get_if<DsfVector>(&d.content)) {
        Require(d.kind == DsfKind::Vector && blocks == 3, "vector of %zu blocks", blocks);
        const auto h = Payload<strDsfVctMedHdr>(data, med);
        Require(v->samples.size() == static_cast<std::size_t>(h.count), "vector count");
        Require(v->flag == h.flag && SameBits(v->interval, h.interval), "vector header");
        CheckMed(d, sizeof h, v->samples.size(), sizeof(strDsfVctData));
        for (std::size_t r = 0; r < v->samples.size(); ++r) {
            const auto raw = At<strDsfVctData>(
                data, med.offset + kBlockHeader + sizeof h + r * sizeof(strDsfVctData));
            Require(v->samples[r].valid == (raw.valid == kDsfVctValid) &&
                        SameBits(v->samples[r].value3, raw.value3),
                    "vector sample %zu", r);
        }
        CheckPoint(v->point, data, d.blocks[1]);
        (void)v->Time(v->samples.size());
    }
    (void)d.date.Text();
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera;
    const auto result = ParseDsf(data, size);
    if (!result) {
        (void)result.error().Message();
        return 0;
    }
    Fuzz::CheckBlocks(result.value(), data, size);
    Fuzz::CheckContent(result.value(), data);
    return 0;
}
