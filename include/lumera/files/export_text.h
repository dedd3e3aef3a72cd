// Numbers and text as the file commands print them: a float in the shortest form that reads
// back to the same float, and a CSV field quoted when it must be.
#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Lumera::Tool {

// "0.1", "-3.25e-07", "16777216", "inf", "-inf", "nan": std::to_chars' shortest round-trip form.
std::string FloatText(float value);
std::string DoubleText(double value);
std::string IntText(int64_t value);

// An instrument time (seconds since 2000-01-01 00:00:00 UTC) in ISO 8601: "2024-02-29T13:45:07Z".
std::string InstrumentTimeIso(uint32_t seconds);

// The field as it stands, or in double quotes (quotes doubled) when it holds a comma, a quote,
// a line break or leading or trailing blanks.
std::string CsvField(const std::string& text);

}  // namespace Corvane::Lumera::Tool
