/*
 * Makes the text of single values for the exporters: numbers, dates and quoted CSV fields. Numbers
 * go through std::to_chars, which ignores the locale, so a decimal comma cannot split a CSV cell.
 */
#include "lumera/files/export_text.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace Corvane::Lumera {

namespace {

template <class Number>
std::string Shortest(Number value) {
    // std::to_chars writes no terminating zero, so the string is built from the range up to `end`.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc()) return "nan";  // cannot happen with 64 characters
    return std::string(text, end);
}

}  // namespace

// Stays a float on purpose: 0.1f gives "0.1", but widened to double it would give
// "0.10000000149011612".
std::string FloatText(float value) { return Shortest(value); }
std::string DoubleText(double value) { return Shortest(value); }
std::string IntText(int64_t value) { return Shortest(value); }

std::string InstrumentTimeIso(uint32_t seconds) {
    using namespace std::chrono;
    constexpr int64_t kInstrumentEpoch = 946'684'800;  // 2000-01-01 00:00:00 UTC in Unix seconds
    // The sum is made in 64 bits, as the largest uint32_t count lands in 2136, beyond 32-bit Unix
    // seconds. 90061 gives "2000-01-02T01:01:01Z".
    const sys_seconds t{std::chrono::seconds{kInstrumentEpoch + int64_t{seconds}}};
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> time{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string CsvField(const std::string& text) {
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string out = "\"";
    for (const char c : text) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace Corvane::Lumera
