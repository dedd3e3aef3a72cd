// 8-bit text on Windows: the computer's default code page (the ANSI code page, CP_ACP), to and
// from the host's UTF-8 through UTF-16.
#include "platform/text.h"

#include <cstring>

#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {

std::string HostToAnsi(const std::string& host) { return Win32::ToAnsi(Win32::FromUtf8(host)); }

std::string AnsiToHost(const char* text, std::size_t size) {
    if (text == nullptr) return {};
    const void* nul = std::memchr(text, 0, size);
    const std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : size;
    return Win32::ToUtf8(Win32::FromAnsi(std::string(text, length)));
}

}  // namespace Corvane::Lumera
