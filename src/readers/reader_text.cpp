#include "readers/reader_text.h"

#include <cstdarg>
#include <cstdio>

#include "lumera/files/display_text.h"

namespace Corvane::Lumera {

std::string ReaderFormat(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return {};
    return std::string(text, static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n) : sizeof text - 1);
}

std::string PrintableBytes(const void* bytes, std::size_t size) {
    const auto* b = static_cast<const char*>(bytes);
    std::size_t length = 0;
    while (length < size && b[length] != '\0') ++length;
    return PrintableAscii(std::string_view(b, length));
}

}  // namespace Corvane::Lumera
