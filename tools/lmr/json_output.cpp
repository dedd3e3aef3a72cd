#include "json_output.h"

#include <cstdio>

namespace Corvane::Lumera::Tool {

void PrintJson(const JsonValue& value) {
    const std::string text = value.Write(2) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);  // checked when lmr ends
}

std::string IsoUtc(const DateTime& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.Year(), date.Month(),
                  date.Day(), date.Hour(), date.Minute(), date.Second());
    return text;
}

JsonValue TextOrNull(const std::string& text) {
    return text.empty() ? JsonValue() : JsonValue(text);
}

}  // namespace Corvane::Lumera::Tool
