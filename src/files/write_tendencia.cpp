// The register recording as the trend file: one curve per recorded quantity of each channel,
// the first two values of each recorded vector, and the trigger value, each one float per
// record, read straight from the record buffer.

#include <cstdio>

#include "files/dsf_codes.h"
#include "files/dsf_file.h"
#include "files/path_builder.h"
#include "files/writers.h"

namespace Corvane::Lumera {

namespace {

constexpr float kMsToSeconds = 0.001f;

// 0.0, a negative level and a level that is not a number all mean not recorded.
bool Recorded(float level) { return level > 0.0f; }

// The points and curves the file will hold.
struct TrendPlan {
    int channels = 0;                   // channels looked at, at most 2
    int channelPoint[kChannels] = {-1, -1};  // PNT position, or -1 without a point
    int triggerPoint = -1;
    uint16_t points = 0;
    uint16_t curves = 0;
};

TrendPlan Plan(const strRegSaveHdr& hdr, const strRegSaveSts& sts) {
    TrendPlan plan;
    plan.channels = hdr.channelCount < kChannels ? hdr.channelCount : kChannels;
    for (int c = 0; c < plan.channels; ++c) {
        bool anyQuantity = false;
        for (int q = 0; q < kQuantities; ++q) {
            if (!Recorded(sts.qtyLevel[c][q])) continue;
            ++plan.curves;
            anyQuantity = true;
        }
        const bool vector = Recorded(sts.vectorLevel[c]);
        if (vector) plan.curves = static_cast<uint16_t>(plan.curves + 2);
        if (vector || anyQuantity) plan.channelPoint[c] = plan.points++;
    }
    if (Recorded(sts.triggerLevel)) {
        ++plan.curves;
        plan.triggerPoint = plan.points++;
    }
    return plan;
}

// A PNT block that carries only a name: "CANAL 1", "CANAL 2" or "TRIGGER".
bool NamedPoint(DsfFile& dsf, int channel) {
    auto pnt = Zeroed<strDsfPntHdr>();
    if (channel > 0) {
        std::snprintf(pnt.name, sizeof pnt.name, "CANAL %d", channel);
    } else {
        std::snprintf(pnt.name, sizeof pnt.name, "%s", "TRIGGER");
    }
    return dsf.Point(pnt);
}

// One CRV block: the header and valueOf(record r) for every record r.
template <class ValueOf>
bool Curve(DsfFile& dsf, const RecorderBuffers& rec, int point, int8_t variable, float interval,
           uint16_t count, ValueOf valueOf) {
    auto crv = Zeroed<strDsfTrdCrvHdr>();
    crv.point = static_cast<uint16_t>(point);
    crv.variable = variable;
    crv.interval = interval;
    crv.count = count;
    if (!dsf.Block(kDsfTagCrv, kLengthOf<strDsfTrdCrvHdr> + 4 * int32_t{count}) || !dsf.Put(crv)) {
        return false;
    }
    const strDynVariables* records = rec.m_RegBuffer;
    for (uint32_t r = 0; r < count; ++r) {
        if (!dsf.PutFloat(valueOf(records[r]))) return false;
    }
    return true;
}

}  // namespace

bool LmrWriteTendencia(JobContext& job) {
    const RecorderBuffers& rec = job.recorder;
    const strRegSaveHdr hdr = rec.m_RegHdr;
    const strRegSaveSts& sts = rec.m_RegSts;
    const TrendPlan plan = Plan(hdr, sts);
    if (plan.curves == 0) return true;

    ++job.jobs.m_UpLoadCount;
    const uint16_t count = sts.count;
    if (count > kRegMaxRecords) return false;  // more records than the buffer holds
    PathBuilder name(job.jobs.m_FileName);
    if (!name.AppendTargetFolder(job.jobs) || !name.Append("/Trend.DSF")) return false;

    DsfFile dsf;
    auto med = Zeroed<strDsfTrdMedHdr>();
    med.pointCount = plan.points;
    med.curveCount = plan.curves;
    if (!dsf.Open(name, "TRD", 0) || !dsf.Block(kDsfTagMed, kLengthOf<strDsfTrdMedHdr>) ||
        !dsf.Put(med)) {
        return false;
    }
    for (int c = 0; c < plan.channels; ++c) {
        if (plan.channelPoint[c] >= 0 && !NamedPoint(dsf, c + 1)) return false;
    }
    if (plan.triggerPoint >= 0 && !NamedPoint(dsf, 0)) return false;

    const float interval = static_cast<float>(hdr.intervalMs) * kMsToSeconds;
    for (int c = 0; c < plan.channels; ++c) {
        const int point = plan.channelPoint[c];
        for (int q = 0; q < kQuantities; ++q) {
            if (!Recorded(sts.qtyLevel[c][q])) continue;
            const auto value = [c, q](const strDynVariables& v) {
                return v.qty[c][q].status == 0 ? v.qty[c][q].value : 0.0f;
            };
            if (!Curve(dsf, rec, point, LmrVarToDsfVar(static_cast<int8_t>(q)), interval, count,
                       value)) {
                return false;
            }
        }
        if (!Recorded(sts.vectorLevel[c])) continue;
        const auto value1 = [c](const strDynVariables& v) {
            return v.vector[c].status == 0 ? v.vector[c].value1 : 0.0f;
        };
        const auto value2 = [c](const strDynVariables& v) {
            return v.vector[c].status == 0 ? v.vector[c].value2 : 0.0f;
        };
        if (!Curve(dsf, rec, point, kDsfVarVector1, interval, count, value1) ||
            !Curve(dsf, rec, point, kDsfVarVector2, interval, count, value2)) {
            return false;
        }
    }
    if (plan.triggerPoint >= 0) {
        const auto value = [](const strDynVariables& v) {
            return v.trigger.status == 0 ? v.trigger.value : 0.0f;
        };
        if (!Curve(dsf, rec, plan.triggerPoint, kDsfVarTrigger, interval, count, value))
            return false;
    }
    if (!dsf.FinishWithDate(hdr.date)) return false;
    ReportWritten(job.written, {name.Text(), dsf.Size(), dsf.Sha256Hex()});
    return true;
}

}  // namespace Corvane::Lumera
