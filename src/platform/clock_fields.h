// What the clock's portable half (clock.cpp) and the backends' clock.cpp share: the calendar
// fields of a broken-down time, and the system's local breakdown.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/clock.h"

namespace Corvane::Lumera {

// The fields of `fields` as a CalendarTime; the default fields when its year does not fit.
CalendarTime CalendarOf(const std::tm& fields);

// The local breakdown of a Unix time by the system's time zone rules; false when there is none.
// Each backend implements it.
bool LocalFields(int64_t unixSeconds, std::tm& fields);

}  // namespace Corvane::Lumera
