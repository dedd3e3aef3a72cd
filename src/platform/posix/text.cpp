#include "platform/text.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "lumera/files/display_text.h"

namespace Corvane::Lumera {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; the five bytes the page leaves undefined become U+FFFD. From
// 0xA0 on the page agrees with Unicode.
constexpr char32_t kCp1252High[32] = {
    0x20AC, kReplacement, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,        // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kReplacement, 0x017D, kReplacement,  // 88-8F
    kReplacement, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,        // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kReplacement, 0x017E, 0x0178,        // 98-9F
};

char32_t FromCp1252(unsigned char byte) {
    return (byte >= 0x80 && byte < 0xA0) ? kCp1252High[byte - 0x80] : char32_t{byte};
}

void AppendUtf8(std::string& out, char32_t c) {
    auto put = [&out](uint32_t byte) { out.push_back(static_cast<char>(byte)); };
    const auto u = static_cast<uint32_t>(c);
    if (u < 0x80) {
        put(u);
    } else if (u < 0x800) {
        put(0xC0 | (u >> 6));
        put(0x80 | (u & 0x3F));
    } else {
        put(0xE0 | (u >> 12));  // every code point of Windows-1252 lies below U+10000
        put(0x80 | ((u >> 6) & 0x3F));
        put(0x80 | (u & 0x3F));
    }
}

}  // namespace

std::string HostToAnsi(const std::string& host) { return host; }

std::string AnsiToHost(const char* text, std::size_t size) {
    std::string out;
    if (text == nullptr) return out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto* nul = static_cast<const unsigned char*>(std::memchr(bytes, 0, size));
    const std::size_t length = nul ? static_cast<std::size_t>(nul - bytes) : size;
    out.reserve(length);
    const std::string_view untilNul(text, length);
    for (std::size_t i = 0; i < length;) {
        if (const std::size_t n = Utf8Length(untilNul, i)) {
            out.append(text + i, n);
            i += n;
        } else {
            AppendUtf8(out, FromCp1252(bytes[i]));
            ++i;
        }
    }
    return out;
}

}  // namespace Corvane::Lumera
