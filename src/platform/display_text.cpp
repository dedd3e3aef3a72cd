#include "lumera/files/display_text.h"

#include <cstdint>
#include <cstdio>

namespace Corvane::Lumera {

namespace {

void AppendEscape(std::string& out, const char* format, uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
    out += text;
}

}  // namespace

std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    uint8_t low = 0x80;  // the range the second byte must lie in
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // below: overlong
        if (lead == 0xED) high = 0x9F;  // above: surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // below: overlong
        if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
    } else {
        return 0;  // a continuation byte, C0, C1 or F5 to FF cannot lead
    }
    if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    }
    return length;
}

char32_t Utf8CodePoint(std::string_view text, std::size_t i, std::size_t length) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (length == 1) return lead;
    uint32_t code = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3Fu);
    return code;
}

bool IsHiddenFormatting(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0x2028 || c == 0x2029;
}

std::string DisplayText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<uint8_t>(text[i]);
        const std::size_t length = Utf8Length(text, i);
        if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
            AppendEscape(out, "\\x%02x", byte);
            ++i;
            continue;
        }
        const char32_t code = Utf8CodePoint(text, i, length);
        if (IsHiddenFormatting(code)) {
            AppendEscape(out, "\\u%04x", static_cast<uint32_t>(code));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

std::string DisplayLines(std::string_view text) {
    std::string out;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = text.find('\n', start);
        out += DisplayText(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

std::string PrintableAscii(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(c);
        } else {
            AppendEscape(out, "\\x%02x", b);
        }
    }
    return out;
}

}  // namespace Corvane::Lumera
