/// @file
/// The date and time a DSF or ODM file records, as plain numbers.
#pragma once

#include <cstdint>
#include <string>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// A UTC date and time, each field as the file stores it. A damaged or hand-made file may hold
/// a month 13 or a day 0: the reader passes such values on unchanged.
struct FileDate {
    int32_t year = 0;    ///< full year
    int32_t month = 0;   ///< 1 to 12
    int32_t day = 0;     ///< 1 to 31
    int32_t hour = 0;    ///< 0 to 23
    int32_t minute = 0;  ///< 0 to 59
    int32_t second = 0;  ///< 0 to 59

    /// "2024-02-29 13:45:07", the fields printed as they are.
    LUMERA_API std::string Text() const;
};

}  // namespace Corvane::Lumera
