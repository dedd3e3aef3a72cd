// The date conversions of the host-facing layer: a local date and time as instrument seconds (as
// the date setters store it), and an instrument clock reading as a DateTime.
#pragma once

#include <cstdint>

#include "lumera/DateTime.h"

namespace Corvane::Lumera {

// A local date and time as instrument seconds, as mktime converts it. Dates before 2000 store 0
// and dates past the instrument clock's range store its largest value.
uint32_t LocalToInstrument(DateTime value);

// 2000-01-01 00:00:00 plus `seconds`, with no time-zone conversion.
DateTime InstrumentToDateTime(uint32_t seconds);

// The computer's current local date and time.
DateTime LocalNowDateTime();

}  // namespace Corvane::Lumera
