// The recorder test and erase, run on the calling host thread. The newer recorder format (format
// word above 10) keeps a contents word; the older one is described by the analysis index and
// the register header alone.
#include <cstring>

#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "core/recorder_buffers.h"
#include "recorder/jobs.h"
#include "core/recorder_lock.h"
#include "core/job_results.h"

namespace Corvane::Lumera {
namespace {

// Format words up to this one have no contents word.
constexpr uint16_t kLastFormatWithoutContents = 10;

template <class T>
bool AllZero(const T& record) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

JobResult ClearTest(JobContext& c) {
    RecorderBuffers& rec = c.recorder;
    uint16_t format = 0;
    if (!RWCRead(c.link, Address::RecorderFormat, Address::kSize_Word, &format)) return kComErr;
    if (format <= kLastFormatWithoutContents) {
        if (!RWCRead(c.link, Address::AnlIndex, sizeof rec.m_AnlIdx, &rec.m_AnlIdx)) return kComErr;
        if (!RWCRead(c.link, Address::RegHeader, sizeof rec.m_RegHdr, &rec.m_RegHdr))
            return kComErr;
        // Any byte that is not zero is content, valid or not.
        const bool empty = AllZero(rec.m_AnlIdx) && AllZero(rec.m_RegHdr);
        return empty ? kFdrEmpty : kOK;
    }
    uint16_t contents = 0;
    if (!RWCRead(c.link, Address::RecorderContents, Address::kSize_Word, &contents)) return kComErr;
    return contents == 0 ? kFdrEmpty : kOK;
}

JobResult Erase(JobContext& c) {
    RecorderBuffers& rec = c.recorder;
    uint16_t format = 0;
    if (!RWCRead(c.link, Address::RecorderFormat, Address::kSize_Word, &format)) return kComErr;
    if (format <= kLastFormatWithoutContents) {
        rec.m_AnlIdx = Zeroed<strAnlSdIdx>();
        if (!RWCWrite(c.link, Address::AnlIndex, sizeof rec.m_AnlIdx, &rec.m_AnlIdx))
            return kComErr;
        rec.m_RegHdr = Zeroed<strRegSaveHdr>();
        if (!RWCWrite(c.link, Address::RegHeader, sizeof rec.m_RegHdr, &rec.m_RegHdr))
            return kComErr;
    } else {
        const uint16_t nothing = 0;
        if (!RWCWrite(c.link, Address::RecorderContents, Address::kSize_Word, &nothing))
            return kComErr;
    }
    // The same clock setting as AjustarFecha.
    const uint32_t now = InstrumentNow();
    if (!RWCWrite(c.link, Address::Clock, Address::kSize_Clock, &now)) return kComErr;
    return kOK;
}

}  // namespace

int32_t LMRSrvFdrClearTest(JobContext& c) {
    const CommandHold hold(c.recorderLock);
    if (!hold.Held()) return ResultOf(kBusy);
    return ResultOf(ClearTest(c));
}

int32_t LMRSrvFdrErase(JobContext& c) {
    const CommandHold hold(c.recorderLock);
    if (!hold.Held()) return ResultOf(kBusy);
    return ResultOf(Erase(c));
}

}  // namespace Corvane::Lumera
