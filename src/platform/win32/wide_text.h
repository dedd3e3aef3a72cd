// Text between the library's 8-bit strings and the UTF-16 of the Win32 wide-character calls.
#pragma once

#include <string>

namespace Corvane::Lumera::Win32 {

// UTF-8 to UTF-16 and back; a sequence that is not valid becomes U+FFFD.
std::wstring FromUtf8(const std::string& text);
std::string ToUtf8(const std::wstring& text);

// The computer's default 8-bit code page (CP_ACP) to UTF-16 and back; a character the page
// lacks becomes its default character ('?').
std::wstring FromAnsi(const std::string& text);
std::string ToAnsi(const std::wstring& text);

// The system's message for a Win32 error code, in UTF-8, without its trailing line break.
std::string ErrorText(unsigned long error);

}  // namespace Corvane::Lumera::Win32
