// The vectors of one register channel as a Bode file: one sample of three values per record.

#include <cstdio>

#include "files/dsf_file.h"
#include "files/path_builder.h"
#include "files/writers.h"

namespace Corvane::Lumera {

namespace {

constexpr float kMsToSeconds = 0.001f;

strDsfVctData Sample(const strDynVector& v) {
    auto s = Zeroed<strDsfVctData>();
    if (v.status == 0) {
        s.valid = kDsfVctValid;
        s.value1 = v.value1;
        s.value2 = v.value2;
        s.value3 = v.value3;
    }
    return s;
}

}  // namespace

bool LmrWriteVector(JobContext& c, int32_t chn) {
    const RecorderBuffers& rec = c.recorder;
    if (chn < 0 || chn >= kChannels) {
        ++c.jobs.m_UpLoadCount;  // no such channel: one file attempted, and failed
        return false;
    }
    // Only a level of 0.0 or less means no vector; a level that is not a number gets a file.
    if (rec.m_RegSts.vectorLevel[chn] <= 0.0f) return true;

    ++c.jobs.m_UpLoadCount;
    const strRegSaveHdr hdr = rec.m_RegHdr;
    const uint16_t count = rec.m_RegSts.count;
    if (count > kRegMaxRecords) return false;  // more records than the buffer holds
    const int n = chn + 1;
    PathBuilder name(c.jobs.m_FileName);
    if (!name.AppendTargetFolder(c.jobs) || !name.Append("/Bode%d.DSF", n)) return false;

    DsfFile dsf;
    auto med = Zeroed<strDsfVctMedHdr>();
    med.variable = kDsfVarVectorFile;
    med.interval = static_cast<float>(hdr.intervalMs) * kMsToSeconds;
    med.flag = 1;
    med.count = count;
    if (!dsf.Open(name, "VCT", 0) ||
        !dsf.Block(kDsfTagMed, kLengthOf<strDsfVctMedHdr> + kLengthOf<strDsfVctData> * count) ||
        !dsf.Put(med)) {
        return false;
    }
    for (uint32_t r = 0; r < count; ++r) {
        if (!dsf.Put(Sample(rec.m_RegBuffer[r].vector[chn]))) return false;
    }

    auto pnt = Zeroed<strDsfPntHdr>();
    std::snprintf(pnt.name, sizeof pnt.name, "Canal %d", n);
    pnt.number = static_cast<uint16_t>(n);
    if (!dsf.Point(pnt) || !dsf.FinishWithDate(hdr.date)) return false;
    ReportWritten(c.written, {name.Text(), dsf.Size(), dsf.Sha256Hex()});
    return true;
}

}  // namespace Corvane::Lumera
