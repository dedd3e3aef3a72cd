/*
 * Converts text to and from UTF-16 in two calls: one measures, the next fills a string of exactly
 * that length. The public conversions differ only in direction and code page. An empty result can
 * mean empty, oversized or failed input.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <climits>

namespace Corvane::Lumera::Win32 {
namespace {

std::wstring Widen(UINT page, const std::string& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    // With an explicit size no terminator is counted: the two UTF-8 bytes of "é" give length 1.
    const int length = ::MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(page, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Narrow(UINT page, const std::wstring& text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        ::WideCharToMultiByte(page, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(page, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::wstring FromUtf8(const std::string& text) { return Widen(CP_UTF8, text); }
std::string ToUtf8(const std::wstring& text) { return Narrow(CP_UTF8, text); }
std::wstring FromAnsi(const std::string& text) { return Widen(CP_ACP, text); }
std::string ToAnsi(const std::wstring& text) { return Narrow(CP_ACP, text); }

std::string ErrorText(unsigned long error) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores its own pointer through the cast argument, to be
    // released by LocalFree. IGNORE_INSERTS leaves %1 marks alone, as no arguments are passed.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr) text.assign(buffer, length);
    if (buffer != nullptr) ::LocalFree(buffer);
    // "Access is denied.\r\n" becomes "Access is denied", ready to end a longer message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    // A code without a system message still gives text, such as "error 99999".
    if (text.empty()) return "error " + std::to_string(error);
    return ToUtf8(text);
}

}  // namespace Corvane::Lumera::Win32
