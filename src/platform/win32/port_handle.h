// Opening a COM port for this process alone.
#pragma once

#include <windows.h>

#include <string>

namespace Corvane::Lumera::Win32 {

// The path CreateFileW opens for a port name: "\\.\COM7" for "COM7" (needed from COM10 on, and
// right for every port); a path that already starts with "\\" stays as it is.
std::wstring PortPath(const std::string& port);

// Opens the port for reading and writing with no sharing, so that a second opening, by this
// process or another, is refused while this one lasts. INVALID_HANDLE_VALUE and the Win32 error
// code in `error` when it cannot be opened.
HANDLE OpenPort(const std::string& port, unsigned long& error);

}  // namespace Corvane::Lumera::Win32
