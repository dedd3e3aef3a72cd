/*
 * Hashes a regular disk file piece by piece, giving its hex digest and byte count.
 */
#include <windows.h>

#include "lumera/files/sha256.h"
#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size) {
    const std::wstring name = Win32::FromUtf8(path);
    if (name.empty()) return false;
    // A link is not followed: it is opened itself, and is no regular file.
    const HANDLE file = ::CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    Sha256 sha;
    size = 0;
    // One buffer per thread keeps 64 KiB off the stack and lets threads hash at once.
    static thread_local uint8_t buffer[64 * 1024];
    while (ok) {
        DWORD n = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &n, nullptr)) ok = false;
        // A successful read of 0 bytes is the end, so an empty file still succeeds with size 0.
        if (!ok || n == 0) break;
        sha.Update(buffer, n);
        size += n;
    }
    ::CloseHandle(file);
    // On failure hex keeps its old value, though size may already hold a partial count.
    if (ok) hex = sha.FinishHex();
    return ok;
}

}  // namespace Corvane::Lumera
