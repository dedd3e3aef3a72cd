#include "export_text.h"

#include <charconv>

namespace Corvane::Lumera::Tool {

namespace {

template <class Number>
std::string Shortest(Number value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return "nan";  // cannot happen with 64 characters
    return std::string(text, end);
}

}  // namespace

std::string FloatText(float value) { return Shortest(value); }
std::string DoubleText(double value) { return Shortest(value); }
std::string IntText(int64_t value) { return Shortest(value); }

std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace Corvane::Lumera::Tool
