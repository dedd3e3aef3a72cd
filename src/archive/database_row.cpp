/*
 * Converts the cells of a result row to the type the caller asks for, whatever type the database
 * delivered. SQLite cells come typed, with arrays as blobs, while PostgreSQL cells come as text,
 * so each getter switches on the cell's type and parses where needed. An index past the end throws
 * std::out_of_range from `at`.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "database.h"

namespace Corvane::Lumera::ArchiveDb {

namespace {

// The elements of a PostgreSQL array's text, "{1.5,-2,NaN}"; NULL elements read as NaN.
std::vector<std::string> ArrayElements(const std::string& text) {
    std::vector<std::string> out;
    // Text without braces gives no elements, and so does "{}", whose loop never starts. "{1.5,-2}"
    // gives "1.5" and "-2". Splitting at plain commas is enough for numbers, which PostgreSQL does
    // not quote.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return out;
    std::size_t at = 1;
    while (at < text.size() - 1) {
        const std::size_t comma = text.find(',', at);
        const std::size_t end = comma == std::string::npos ? text.size() - 1 : comma;
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

template <class T>
std::vector<T> FromBlob(const std::string& blob) {
    // Trailing bytes short of a whole element are dropped: 10 bytes give two floats.
    std::vector<T> out(blob.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), blob.data(), out.size() * sizeof(T));
    return out;
}

}  // namespace

int64_t Row::Int(std::size_t i) const {
    const Cell& c = cells_.at(i);
    switch (c.type) {
        case Cell::Type::Int: return c.integer;
        case Cell::Type::Real: return static_cast<int64_t>(c.real);
        case Cell::Type::Text: return std::strtoll(c.text.c_str(), nullptr, 10);
        // NULL reads as 0, so a caller that must tell them apart asks IsNull first.
        default: return 0;
    }
}

double Row::Real(std::size_t i) const {
    const Cell& c = cells_.at(i);
    switch (c.type) {
        case Cell::Type::Int: return static_cast<double>(c.integer);
        case Cell::Type::Real: return c.real;
        case Cell::Type::Text: return std::strtod(c.text.c_str(), nullptr);
        // NULL becomes NaN here, unlike the 0 of Int.
        default: return std::nan("");
    }
}

std::string Row::Text(std::size_t i) const {
    const Cell& c = cells_.at(i);
    switch (c.type) {
        case Cell::Type::Int: return std::to_string(c.integer);
        case Cell::Type::Real: return std::to_string(c.real);
        case Cell::Type::Text:
        case Cell::Type::Blob: return c.text;
        default: return {};
    }
}

FloatArray Row::Floats(std::size_t i) const {
    const Cell& c = cells_.at(i);
    if (c.type == Cell::Type::Blob) return FromBlob<float>(c.text);
    FloatArray out;
    if (c.type != Cell::Type::Text) return out;
    for (const std::string& e : ArrayElements(c.text)) {
        out.push_back(e == "NULL" ? std::nanf("") : std::strtof(e.c_str(), nullptr));
    }
    return out;
}

IntArray Row::Ints(std::size_t i) const {
    const Cell& c = cells_.at(i);
    if (c.type == Cell::Type::Blob) return FromBlob<int32_t>(c.text);
    IntArray out;
    if (c.type != Cell::Type::Text) return out;
    for (const std::string& e : ArrayElements(c.text)) {
        // A NULL element has no digits to parse and becomes 0, as integers have no NaN.
        out.push_back(static_cast<int32_t>(std::strtol(e.c_str(), nullptr, 10)));
    }
    return out;
}

}  // namespace Corvane::Lumera::ArchiveDb
