// Recorded analyses (spectra, waveforms and orbits) as DSF files in a machine and point folder
// tree under the target folder. All scaling is in single precision.

#include <cstdio>
#include <cstring>

#include "files/dsf_codes.h"
#include "files/dsf_file.h"
#include "files/path_builder.h"
#include "files/writers.h"

namespace Corvane::Lumera {

namespace {

constexpr float kOneSixtieth = 1.0f / 60.0f;      // minutes to seconds of a speed in rpm
constexpr float kTriggerTick = 1.0f / 24'000.0f;  // seconds per trigger mark tick

const char* KindTag(char kind) {
    switch (kind) {
        case 'E': return "ESP";
        case 'F': return "FDO";
        case kAnlKindOrbit: return "ORB";
        default: return nullptr;
    }
}

const char* QuantityTag(int8_t quantity) {
    switch (quantity) {
        case 0: return "ACL";
        case 1: return "VEL";
        case 2: return "DES";
        case 3: return "ENV";
        case 4: return "COR";
        default: return nullptr;
    }
}

// A trigger mark gives a trigger t - 1 ticks before its record, t its low 16 bits; t = 0 is no
// trigger. The same reading decides both the trigger count and the trigger list, so the two
// always agree.
uint16_t TriggerTicks(const strU24& mark) {
    return static_cast<uint16_t>((mark.b[1] << 8) | mark.b[2]);
}

float Raw(const RecorderBuffers& rec, uint32_t i) {
    return static_cast<float>(word2long(rec.m_AnlBuffer[i]));
}

// The analysis's point number as PNT and APY blocks store it.
uint16_t PointNumber(const strAnlSdHdr& h) {
    return static_cast<uint16_t>(static_cast<int32_t>(h.point));
}

// Composes the file name in `name` (m_FileName): false when the whole name does not fit.
bool Compose(PathBuilder& name, const JobState& jobs, const strAnlSdHdr& h, const char* kindTag,
             const char* quantityTag, int32_t idx) {
    const int machine = h.machine;
    const int point = h.point;
    // Orbits, and directions outside the table, go without a direction letter.
    const int letter = h.kind == kAnlKindOrbit ? 0 : LmrDirToDsfDir(h.direction);

    name.AppendTargetFolder(jobs);
    name.Append("/M%02d", machine);
    if (letter != 0) {
        name.Append("/P%02d%c/M%02d P%02d%c %s %s - %03d.DSF", point, letter, machine, point, letter, kindTag,
                    quantityTag, idx);
    } else {
        name.Append("/P%02d/M%02d P%02d %s %s - %03d.DSF", point, machine, point, kindTag, quantityTag, idx);
    }
    return name.Ok();
}

// Values first, first + stride, ... (n of them), each scaled by factor.
bool PutScaled(DsfFile& dsf, const RecorderBuffers& rec, uint32_t first, uint32_t stride,
               uint32_t n, float factor) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!dsf.PutFloat(Raw(rec, first + i * stride) * factor)) return false;
    }
    return true;
}

// A MED block's length: the kind's header and `values` floats.
template <class MedHdr>
int32_t MedLength(int32_t values) {
    return kLengthOf<MedHdr> + 4 * values;
}

// Spectrum ('E') or waveform ('F'): MED with the scaled values, PNT, FCH.
bool WriteLinear(DsfFile& dsf, const RecorderBuffers& rec, const PathBuilder& name, const strAnlSdHdr& h,
                 const char* kindTag, int32_t idx) {
    const uint16_t n = h.count;
    if (!dsf.Open(name, kindTag, idx, OutputFile::Folders::Create)) return false;
    if (h.kind == 'E') {
        auto med = Zeroed<strDsfEspMedHdr>();
        med.variable = LmrVarToDsfVar(h.quantity);
        med.span = static_cast<float>(int32_t{n} - 1) * h.factorB;
        med.factorC = h.factorC;
        med.speed = static_cast<float>(h.speed);
        med.count = n;
        if (!dsf.Block(kDsfTagMed, MedLength<strDsfEspMedHdr>(n)) || !dsf.Put(med)) return false;
    } else {
        auto med = Zeroed<strDsfFdoMedHdr>();
        med.variable = LmrVarToDsfVar(h.quantity);
        med.sampleRate = h.sampleRate;
        med.speed = static_cast<float>(h.speed);
        med.count = n;
        if (!dsf.Block(kDsfTagMed, MedLength<strDsfFdoMedHdr>(n)) || !dsf.Put(med)) return false;
    }
    if (!PutScaled(dsf, rec, 0, 1, n, h.factorA)) return false;

    auto pnt = Zeroed<strDsfPntHdr>();
    pnt.number = PointNumber(h);
    pnt.direction = LmrDirToDsfDir(h.direction);
    return dsf.Point(pnt) && dsf.FinishWithDate(h.date);
}

// Orbit: MED with channel 1, channel 2 and the trigger times, APY, FCH. Record i of the buffer
// holds channel 1, channel 2 and the trigger mark.
bool WriteOrbit(DsfFile& dsf, const RecorderBuffers& rec, const PathBuilder& name, const strAnlSdHdr& h,
                int32_t idx) {
    const uint16_t n = h.count;
    const float rate = h.syncSampling == 0
                           ? h.sampleRate
                           : static_cast<float>(int32_t{h.speed} * int32_t{n}) * kOneSixtieth;
    const int32_t triggers = LmrGetTrgCount(rec);

    if (!dsf.Open(name, "ORB", idx, OutputFile::Folders::Create)) return false;
    auto med = Zeroed<strDsfOrbMedHdr>();
    med.variable = LmrVarToDsfVar(h.quantity);
    med.sampleRate = rate;
    med.syncSampling = h.syncSampling;
    med.speed = static_cast<float>(h.speed);
    med.count1 = n;
    med.count2 = n;
    med.triggerCount = triggers;
    if (!dsf.Block(kDsfTagMed, MedLength<strDsfOrbMedHdr>(2 * int32_t{n} + triggers)) ||
        !dsf.Put(med)) {
        return false;
    }
    if (!PutScaled(dsf, rec, 0, 3, n, h.factorB) || !PutScaled(dsf, rec, 1, 3, n, h.factorA))
        return false;
    if (h.hasTrigger != 0) {
        const strU24* records = rec.m_AnlBuffer;
        for (uint32_t i = 0; i < n; ++i) {
            const uint16_t ticks = TriggerTicks(records[3 * i + 2]);
            if (ticks == 0) continue;
            float time = static_cast<float>(i) / h.sampleRate -
                         static_cast<float>(ticks - 1) * kTriggerTick;
            if (h.syncSampling != 0) time *= h.sampleRate / rate;
            if (!dsf.PutFloat(time)) return false;
        }
    }

    auto apy = Zeroed<strDsfApyHdr>();
    apy.number = PointNumber(h);
    std::snprintf(apy.sensorName[0], sizeof apy.sensorName[0], "%s", "Canal 1");
    std::snprintf(apy.sensorName[1], sizeof apy.sensorName[1], "%s", "Canal 2");
    std::snprintf(apy.sensorName[2], sizeof apy.sensorName[2], "%s", "Trigger");
    apy.sensorValue[0] = 90.0f;
    apy.sensorValue[1] = 0.0f;
    apy.sensorValue[2] = 45.0f;
    return dsf.Block(kDsfTagApy, kLengthOf<strDsfApyHdr>) && dsf.Put(apy) && dsf.FinishWithDate(h.date);
}

}  // namespace

int32_t LmrGetTrgCount(const RecorderBuffers& rec) {
    const strAnlSdHdr& h = rec.m_AnlHdr;
    if (h.hasTrigger == 0) return 0;
    const uint32_t n = h.count < kAnlMaxOrbRecords ? h.count : kAnlMaxOrbRecords;
    const strU24* records = rec.m_AnlBuffer;
    int32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (TriggerTicks(records[3 * i + 2]) != 0) ++count;
    }
    return count;
}

bool LmrWriteAnalisis(JobContext& c, int32_t Idx) {
    const strAnlSdHdr h = c.recorder.m_AnlHdr;
    const char* kindTag = KindTag(h.kind);
    const char* quantityTag = QuantityTag(h.quantity);
    if (kindTag == nullptr || quantityTag == nullptr) return false;
    // The values must lie within m_AnlBuffer.
    const uint32_t capacity = h.kind == kAnlKindOrbit ? kAnlMaxOrbRecords : kAnlMaxSamples;
    if (h.count > capacity) return false;
    PathBuilder name(c.jobs.m_FileName);
    if (!Compose(name, c.jobs, h, kindTag, quantityTag, Idx)) return false;
    DsfFile dsf;
    const bool written = h.kind == kAnlKindOrbit ? WriteOrbit(dsf, c.recorder, name, h, Idx)
                                                 : WriteLinear(dsf, c.recorder, name, h, kindTag, Idx);
    if (written) ReportWritten(c.written, {name.Text(), dsf.Size(), dsf.Sha256Hex()});
    return written;
}

}  // namespace Corvane::Lumera
