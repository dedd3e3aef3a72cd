/// @file
/// Numbers and text as the exports and summaries write them: a float in the shortest form that reads
/// back to the same float, and a CSV field quoted when it must be.
#pragma once

#include <cstdint>
#include <string>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// "0.1", "-3.25e-07", "16777216", "inf", "-inf", "nan": std::to_chars' shortest round-trip form.
LUMERA_API std::string FloatText(float value);
/// A double in the shortest form that reads back to the same double.
LUMERA_API std::string DoubleText(double value);
/// A whole number in decimal.
LUMERA_API std::string IntText(int64_t value);

/// An instrument time (seconds since 2000-01-01 00:00:00 UTC) in ISO 8601: "2024-02-29T13:45:07Z".
LUMERA_API std::string InstrumentTimeIso(uint32_t seconds);

/// The field as it stands, or in double quotes (quotes doubled) when it holds a comma, a quote,
/// a line break or leading or trailing blanks.
LUMERA_API std::string CsvField(const std::string& text);

}  // namespace Corvane::Lumera
