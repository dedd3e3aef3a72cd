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

// Opens what stands at the name as itself: a link or junction is opened, not followed, and a
// folder opens too, so that the caller can tell what it is.
HANDLE OpenAsItself(const std::wstring& name, DWORD access) {
    return ::CreateFileW(
        name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The last part of a path, after its last separator.
std::wstring Leaf(const std::wstring& path) {
    const std::size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

// Whether the file open as `handle` is the one `name` names itself, not one a link at the name
// leads to: the last part of its final path is the name's (its long form; letter case aside).
// Where a link shows no reparse point (wine shows a POSIX link as the file it leads to), this is
// what tells it.
bool IsItsOwnName(HANDLE handle, const std::wstring& name) {
    std::wstring final(32768, L'\0');
    const DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), 32767,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32767) return false;
    final.resize(length);
    std::wstring asked = name;
    const DWORD longLength = ::GetLongPathNameW(name.c_str(), nullptr, 0);
    if (longLength > 0) {
        std::wstring longName(longLength, L'\0');
        const DWORD written = ::GetLongPathNameW(name.c_str(), longName.data(), longLength);
        if (written > 0 && written < longLength) asked = longName.substr(0, written);
    }
    const std::wstring mine = Leaf(final), theirs = Leaf(asked);
    return ::CompareStringOrdinal(mine.c_str(), static_cast<int>(mine.size()), theirs.c_str(),
                                  static_cast<int>(theirs.size()), TRUE) == CSTR_EQUAL;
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
    const auto refuse = [&](const std::string& reason) {
        if (whyNot != nullptr) *whyNot = "cannot open " + path + ": " + reason;
        return false;
    };
    if (name.empty()) return refuse(Win32::ErrorText(ERROR_INVALID_NAME));
    // What stands at the name, opened as itself (a link or junction is not followed), and with
    // the right to delete it: a regular file there is deleted through this very handle.
    DWORD deleteError = 0;
    HANDLE at = OpenAsItself(name, DELETE | FILE_READ_ATTRIBUTES);
    if (at == INVALID_HANDLE_VALUE) {
        deleteError = ::GetLastError();
        if (deleteError != ERROR_FILE_NOT_FOUND && deleteError != ERROR_PATH_NOT_FOUND)
            at = OpenAsItself(name, FILE_READ_ATTRIBUTES);
    }
    const DWORD atError = at == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = at != INVALID_HANDLE_VALUE && ::GetFileType(at) == FILE_TYPE_DISK &&
                      ::GetFileInformationByHandle(at, &info);
    const bool missing =
        at == INVALID_HANDLE_VALUE &&
        (atError == ERROR_FILE_NOT_FOUND || atError == ERROR_PATH_NOT_FOUND ||
         deleteError == ERROR_FILE_NOT_FOUND || deleteError == ERROR_PATH_NOT_FOUND);

    // A device or a pipe (NUL, CONOUT$, \\.\pipe\NAME) is one the user named on purpose: it
    // is written as it is, nothing created or emptied. Some open only for writing (CONOUT$).
    if (!missing && !disk) {
        if (at != INVALID_HANDLE_VALUE) ::CloseHandle(at);
        const HANDLE stream =
            ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (stream == INVALID_HANDLE_VALUE)
            return refuse(Win32::ErrorText(atError != 0 ? atError : ::GetLastError()));
        const DWORD type = ::GetFileType(stream);
        if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
            ::CloseHandle(stream);
            return refuse("it changed while it was opened");
        }
        handle_ = Held(stream);
        return true;
    }
    // Anything else follows the writers' rules: a new file, or a regular file at the name
    // replaced (deleted, so its other hard links keep their content, and created anew); a link
    // or junction at the name is not followed, and nothing else is replaced.
    if (disk) {
        const char* refusal = nullptr;
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsItsOwnName(at, name))
            refusal = "it is a link, which a trace does not follow (name the file itself)";
        else if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            refusal = "it is neither a regular file nor a device";
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        DWORD error = 0;
        if (refusal == nullptr && deleteError != 0) {
            error = deleteError;
        } else if (refusal == nullptr && !::SetFileInformationByHandle(at, FileDispositionInfo,
                                                                       &dispose, sizeof dispose)) {
            error = ::GetLastError();
        }
        ::CloseHandle(at);
        if (refusal != nullptr) return refuse(refusal);
        if (error != 0) return refuse(Win32::ErrorText(error));
    }
    // CREATE_NEW: whatever was put at the name meanwhile is neither followed nor reused.
    const HANDLE made = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE) return refuse(Win32::ErrorText(::GetLastError()));
    int64_t size = 0;
    DWORD error = 0;
    if (!IsRegular(made, size, error) || !IsItsOwnName(made, name)) {
        ::CloseHandle(made);
        return refuse("it is no regular file");
    }
    handle_ = Held(made);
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
