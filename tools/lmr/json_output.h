// lmr's results as JSON (--json): one value on the standard output, and the dates in it.
#pragma once

#include <string>

#include "lumera/DateTime.h"
#include "lumera/files/json_value.h"

namespace Corvane::Lumera::Tool {

// Writes the value, indented, and a line feed on the standard output.
void PrintJson(const JsonValue& value);

// A UTC date and time in ISO 8601: "2024-05-06T10:00:00Z".
std::string IsoUtc(const DateTime& date);

// A text, or null when it is empty.
JsonValue TextOrNull(const std::string& text);

}  // namespace Corvane::Lumera::Tool
