#include "files/dsf_codes.h"

#include "platform/clock.h"

namespace Corvane::Lumera {

int8_t LmrVarToDsfVar(int8_t var) {
    switch (var) {
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 4;
        case 4: return 6;
        default: return 0;
    }
}

int8_t LmrDirToDsfDir(int8_t dir) {
    switch (dir) {
        case 0: return 'H';
        case 1: return 'V';
        case 2: return 'A';
        default: return 0;
    }
}

void LmrFechaToDsfFecha(strDsfFecha* dst, uint32_t src) {
    const CalendarTime t = UtcBreakdown(int64_t{src} + kInstrumentEpoch);
    dst->second = static_cast<uint16_t>(t.second);
    dst->minute = static_cast<uint16_t>(t.minute);
    dst->hour = static_cast<uint16_t>(t.hour);
    dst->day = static_cast<uint16_t>(t.day);
    dst->month = static_cast<uint16_t>(t.month);
    dst->year = static_cast<uint16_t>(t.year);
}

}  // namespace Corvane::Lumera
