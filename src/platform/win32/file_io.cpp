// Files by name on Windows: every name goes to the wide-character calls (CreateFileW), from UTF-8
// for host text and from the ANSI code page for the job state's 8-bit names.
#include "platform/file_io.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {
namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t Held(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

std::wstring WideName(const std::string& path, NameText text) {
    return text == NameText::Ansi ? Win32::FromAnsi(path) : Win32::FromUtf8(path);
}

// Opens for reading, sharing with writers and with deletion as a POSIX reader does. A folder opens
// too (backup semantics), so that the caller is told it is no regular file rather than denied.
HANDLE OpenForReading(const std::string& path, NameText text, bool asItself = false) {
    const std::wstring name = WideName(path, text);
    if (name.empty()) {
        ::SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
        nullptr);
}

bool IsRegular(HANDLE handle, int64_t& size, DWORD& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle) != FILE_TYPE_DISK) return error = 0, false;
    if (!::GetFileInformationByHandle(handle, &info)) return error = ::GetLastError(), false;
    error = 0;
    if (info.dwFileAttributes &
        (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

}  // namespace

std::string FileErrorText(int error) { return Win32::ErrorText(static_cast<unsigned long>(error)); }

bool InputFile::Open(const std::string& path, NameText text, Link link) {
    Close();
    const HANDLE handle = OpenForReading(path, text, link == Link::AsItself);
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(::GetLastError());
        return false;
    }
    handle_ = Held(handle);
    return true;
}

bool InputFile::Stat(bool& regular, int64_t& size) {
    DWORD error = 0;
    size = 0;
    regular = IsRegular(Handle(handle_), size, error);
    if (error != 0) error_ = static_cast<int>(error);
    return error == 0;
}

std::size_t InputFile::Read(void* buffer, std::size_t size, bool& failed) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t count = 0;
    failed = false;
    while (count < size) {
        const std::size_t left = size - count;
        const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(Handle(handle_), bytes + count, piece, &n, nullptr)) {
            error_ = static_cast<int>(::GetLastError());
            failed = true;
            break;
        }
        if (n == 0) break;
        count += n;
    }
    return count;
}

void InputFile::Close() {
    if (handle_ != kClosed) ::CloseHandle(Handle(handle_));
    handle_ = kClosed;
}

std::FILE* OpenRegularStream(const std::string& path, NameText text) {
    const HANDLE handle = OpenForReading(path, text);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    int64_t size = 0;
    DWORD error = 0;
    if (!IsRegular(handle, size, error)) {
        ::CloseHandle(handle);
        return nullptr;
    }
    // The stream owns the descriptor, and the descriptor the handle.
    const int fd = ::_open_osfhandle(Held(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, "rb");
    if (stream == nullptr) ::_close(fd);
    return stream;
}

bool SeekStream(std::FILE* stream, int64_t offset, int whence) {
    return ::_fseeki64(stream, offset, whence) == 0;
}

bool AppendFile::Create(const std::string& path, std::string* whyNot) {
    Close();
    const std::wstring name = Win32::FromUtf8(path);
    const HANDLE handle = name.empty()
                              ? INVALID_HANDLE_VALUE
                              : ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = name.empty() ? ERROR_INVALID_NAME : ::GetLastError();
        if (whyNot != nullptr) *whyNot = "cannot open " + path + ": " + Win32::ErrorText(error);
        return false;
    }
    handle_ = Held(handle);
    return true;
}

bool AppendFile::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t count = 0;
    while (count < size) {
        const std::size_t left = size - count;
        const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(Handle(handle_), bytes + count, piece, &n, nullptr) || n == 0)
            return false;
        count += n;
    }
    return true;
}

bool AppendFile::Close() {
    if (handle_ == kClosed) return true;
    const bool closed = ::CloseHandle(Handle(handle_)) != 0;
    handle_ = kClosed;
    return closed;
}

}  // namespace Corvane::Lumera
