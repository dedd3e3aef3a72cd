// Text into the fixed character fields of the C interface's structs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace Corvane::Lumera::CInterface {

// Copies `text` into a fixed field, cut at a character boundary of UTF-8 so the field holds
// valid text, and always NUL-terminated.
// The same into a caller's buffer of `size` bytes (nothing written when it is null or 0).
// Returns the whole text's length, so a caller sees when it was cut.
inline std::size_t CopyText(char* field, std::size_t size, const std::string& text) {
    if (field == nullptr || size == 0) return text.size();
    std::size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return text.size();
}

template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    CopyText(field, N, text);
}

}  // namespace Corvane::Lumera::CInterface
