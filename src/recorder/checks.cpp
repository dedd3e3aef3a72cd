#include "recorder/checks.h"

#include "core/recorder_buffers.h"

namespace Corvane::Lumera {

namespace {

// Register intervals in milliseconds, in the order they are compared.
constexpr uint16_t kIntervalsMs[] = {100, 200, 500, 1000, 2000, 5000, 10000};

template <class Record>
bool ChecksumOk(const Record& r) {
    return CheckSum(&r, sizeof r) == r.checksum;
}

bool KnownInterval(uint16_t ms) {
    for (const uint16_t known : kIntervalsMs) {
        if (ms == known) return true;
    }
    return false;
}

}  // namespace

bool LMRAnlIdxCheck(const RecorderBuffers& rec) {
    const strAnlSdIdx& idx = rec.m_AnlIdx;
    return idx.signature == kRecorderSignature && ChecksumOk(idx) && idx.count <= kAnlMaxCount &&
           idx.count != 0 && idx.packetCount != 0;
}

bool LMRRegCheck(const RecorderBuffers& rec) {
    const strRegSaveHdr& hdr = rec.m_RegHdr;
    const strRegSaveSts& sts = rec.m_RegSts;
    return hdr.signature == kRecorderSignature && ChecksumOk(hdr) &&
           (hdr.channelCount == 1 || hdr.channelCount == 2) && hdr.channelCode[0] <= 2 &&
           hdr.channelCode[1] <= 2 && sts.count != 0 && sts.count <= kRegMaxRecords &&
           ChecksumOk(sts) && KnownInterval(hdr.intervalMs);
}

bool LMROdsCheck(const RecorderBuffers& rec, int32_t idx) {
    if (idx < 0 || idx >= kOdsTests) return false;
    const strOdsEnyHeader& hdr = rec.m_OdsHdr[idx];
    // A speed that is not a number compares neither below nor above, and passes.
    const float speed = hdr.speed;
    return hdr.signature == kRecorderSignature && ChecksumOk(hdr) && hdr.count <= kOdsMaxMeds &&
           !(speed < kOdsMinSpeed) && !(speed > kOdsMaxSpeed) && hdr.count != 0;
}

}  // namespace Corvane::Lumera
