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

// The field as it stands, or in double quotes (quotes doubled) when it holds a comma, a quote,
// a line break or leading or trailing blanks.
std::string CsvField(const std::string& text);

}  // namespace Corvane::Lumera::Tool
