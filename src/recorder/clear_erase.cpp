// The recorder test and erase, run on the calling host thread. The newer recorder format (format
// word above 10) keeps a contents word; the older one is described by the analysis index and
// the register header alone.
#include <cstring>

#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "recorder/buffers.h"
#include "recorder/jobs.h"
#include "recorder/recorder_lock.h"

namespace Corvane::Lumera {
namespace {

using Service::EResult;

constexpr int32_t Code(EResult r) { return static_cast<int32_t>(r); }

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

int32_t ClearTest() {
    RecorderBuffers& rec = Recorder();
    uint16_t format = 0;
    if (!RWCRead(Address::RecorderFormat, Address::kSize_Word, &format)) return Code(EResult::ComErr);
    if (format <= kLastFormatWithoutContents) {
        if (!RWCRead(Address::AnlIndex, sizeof rec.m_AnlIdx, &rec.m_AnlIdx)) return Code(EResult::ComErr);
        if (!RWCRead(Address::RegHeader, sizeof rec.m_RegHdr, &rec.m_RegHdr)) return Code(EResult::ComErr);
        // Any byte that is not zero is content, valid or not.
        const bool empty = AllZero(rec.m_AnlIdx) && AllZero(rec.m_RegHdr);
        return Code(empty ? EResult::FdrEmpty : EResult::OK);
    }
    uint16_t contents = 0;
    if (!RWCRead(Address::RecorderContents, Address::kSize_Word, &contents)) return Code(EResult::ComErr);
    return Code(contents == 0 ? EResult::FdrEmpty : EResult::OK);
}

int32_t Erase() {
    RecorderBuffers& rec = Recorder();
    uint16_t format = 0;
    if (!RWCRead(Address::RecorderFormat, Address::kSize_Word, &format)) return Code(EResult::ComErr);
    if (format <= kLastFormatWithoutContents) {
        rec.m_AnlIdx = Zeroed<strAnlSdIdx>();
        if (!RWCWrite(Address::AnlIndex, sizeof rec.m_AnlIdx, &rec.m_AnlIdx)) return Code(EResult::ComErr);
        rec.m_RegHdr = Zeroed<strRegSaveHdr>();
        if (!RWCWrite(Address::RegHeader, sizeof rec.m_RegHdr, &rec.m_RegHdr)) return Code(EResult::ComErr);
    } else {
        const uint16_t nothing = 0;
        if (!RWCWrite(Address::RecorderContents, Address::kSize_Word, &nothing)) return Code(EResult::ComErr);
    }
    // The same clock setting as AjustarFecha.
    const uint32_t now = InstrumentNow();
    if (!RWCWrite(Address::Clock, Address::kSize_Clock, &now)) return Code(EResult::ComErr);
    return Code(EResult::OK);
}

}  // namespace

int32_t LMRSrvFdrClearTest() {
    const CommandHold hold;
    if (!hold.Held()) return Code(EResult::Busy);
    return ClearTest();
}

int32_t LMRSrvFdrErase() {
    const CommandHold hold;
    if (!hold.Held()) return Code(EResult::Busy);
    return Erase();
}

}  // namespace Corvane::Lumera
