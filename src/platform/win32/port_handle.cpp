/*
 * Turns a port name into a device path and opens it, passing any failure back beside the handle.
 */
#include "platform/win32/port_handle.h"

#include "platform/win32/wide_text.h"

namespace Corvane::Lumera::Win32 {

std::wstring PortPath(const std::string& port) {
    if (port.rfind("\\\\", 0) == 0) return FromUtf8(port);
    return L"\\\\.\\" + FromUtf8(port);
}

HANDLE OpenPort(const std::string& port, unsigned long& error) {
    error = 0;
    const std::wstring path = PortPath(port);
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Taken at once, because a later Win32 call may overwrite the thread's last error.
    if (handle == INVALID_HANDLE_VALUE) error = ::GetLastError();
    return handle;
}

}  // namespace Corvane::Lumera::Win32
