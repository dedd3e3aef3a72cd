// The output file on Windows, by the same rules as on Linux in Win32 terms:
//   - a folder is held open without FILE_SHARE_DELETE while files are made in it, so it cannot be
//     renamed or replaced meanwhile, and names are made below its final path ("\\?\C:\..."),
//     which the system takes as it stands (no device names, no trailing dots cut);
//   - every folder below the caller's is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT): a
//     symbolic link, junction or other reparse point there is refused, never followed;
//   - a name is one plain name: no '/', '\', ':' (no alternate data stream), not "." or "..";
//   - a file is made with CREATE_NEW, so nothing planted at its name is followed or reused; what
//     stands at the name is looked at first (GetFileAttributesW shows a link as a link): only a
//     regular file is replaced;
//   - whole or not at all: a temporary beside the name, moved over it by MoveFileExW with
//     MOVEFILE_REPLACE_EXISTING.
// The handles live in the header's int fields: Windows handles fit in 32 bits (HandleToLong), and
// INVALID_HANDLE_VALUE is -1 there. Names of the writers' Open are 8-bit text (the ANSI code page);
// those of Create and OutputFolder are UTF-8. name_ holds the file's name in UTF-8.
#include "lumera/files/output_file.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/output_file_system.h"
#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {

namespace {

HANDLE H(int value) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)); }
int Held(HANDLE handle) { return static_cast<int>(reinterpret_cast<intptr_t>(handle)); }

}  // namespace

namespace OutputSystem {

std::string_view Separators() { return "/\\"; }
char Separator() { return '\\'; }
std::string_view NotInName() { return "/\\:"; }
int NameTooLong() { return ERROR_FILENAME_EXCED_RANGE; }
int WriteFault() { return ERROR_WRITE_FAULT; }
std::string ErrorText(int error) { return Win32::ErrorText(static_cast<unsigned long>(error)); }

int DuplicateFolder(int folder, int& error) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (folder < 0 || !::DuplicateHandle(::GetCurrentProcess(), H(folder), ::GetCurrentProcess(),
                                         &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        error = static_cast<int>(::GetLastError());
        return -1;
    }
    return Held(copy);
}

}  // namespace OutputSystem

namespace {

void CloseHeld(int& value) {
    if (value >= 0) ::CloseHandle(H(value));
    value = -1;
}

// What stands at a name, for the refusal message; nullptr for a regular file.
const char* NotRegular(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link is there; refused";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder is there; refused";
    if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device is there; refused";
    return nullptr;
}

// The folder's own path as the system has it now, "\\?\C:\data"; "" when it cannot say.
std::wstring FinalPath(HANDLE folder) {
    wchar_t buffer[32768];
    const DWORD length =
        ::GetFinalPathNameByHandleW(folder, buffer, 32767, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32767) return L"";
    std::wstring path(buffer, length);
    if (path.rfind(L"\\\\?\\", 0) != 0) path = L"\\\\?\\" + path;
    return path;
}

std::wstring Child(HANDLE folder, const std::string& utf8Name) {
    const std::wstring base = FinalPath(folder);
    if (base.empty()) return L"";
    return (base.back() == L'\\' ? base : base + L"\\") + Win32::FromUtf8(utf8Name);
}

// Opens a folder to make names in. `asItself`: a reparse point at `path` is refused rather than
// followed. INVALID_HANDLE_VALUE with `error` (a Win32 code) or `what` on failure.
HANDLE OpenFolder(const std::wstring& path, bool asItself, DWORD& error, const char*& what) {
    error = 0;
    what = nullptr;
    const HANDLE folder = ::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (asItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        return folder;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(folder, &info)) {
        error = ::GetLastError();
    } else if (asItself && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        what = "a link is there; refused";
    } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = ERROR_DIRECTORY;
    } else {
        return folder;
    }
    ::CloseHandle(folder);
    return INVALID_HANDLE_VALUE;
}

// The sub folder `name` of an open folder, created when asked and missing.
HANDLE OpenSub(HANDLE folder, const std::string& name, bool create, DWORD& error,
               const char*& what) {
    const std::wstring path = Child(folder, name);
    what = nullptr;
    if (path.empty()) {
        error = ::GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    if (create && !::CreateDirectoryW(path.c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        error = ::GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    return OpenFolder(path, true, error, what);
}

// The folder that holds the file `path` names, opened as the rules say; the file's own name (in
// UTF-8) goes to `leaf`. INVALID_HANDLE_VALUE with `error` or `what` on failure.
HANDLE OpenHoldingFolder(const char* path, std::size_t hostFolder, bool create, char (&leaf)[256],
                         DWORD& error, const char*& what) {
    const std::size_t length = std::strlen(path);
    what = nullptr;
    error = ERROR_INVALID_NAME;
    if (hostFolder > length) return INVALID_HANDLE_VALUE;
    const std::string host = hostFolder == 0 ? "." : std::string(path, hostFolder);
    HANDLE folder = OpenFolder(Win32::FromAnsi(host), false, error, what);
    if (folder == INVALID_HANDLE_VALUE) return folder;

    // Below the host's folder either separator parts the names.
    const char* at = path + hostFolder;
    for (;;) {
        at += std::strspn(at, "/\\");
        const std::size_t size = std::strcspn(at, "/\\");
        const char* end = at[size] != '\0' ? at + size : nullptr;
        const std::string name = Win32::ToUtf8(Win32::FromAnsi(std::string(at, size)));
        error = ERROR_INVALID_NAME;
        if (!OutputSystem::PlainName(name) || name.size() >= sizeof leaf) {
            if (name.size() >= sizeof leaf) error = ERROR_FILENAME_EXCED_RANGE;
            ::CloseHandle(folder);
            return INVALID_HANDLE_VALUE;
        }
        std::memcpy(leaf, name.c_str(), name.size() + 1);
        if (end == nullptr) return folder;
        const HANDLE sub = OpenSub(folder, name, create, error, what);
        ::CloseHandle(folder);
        if (sub == INVALID_HANDLE_VALUE) return sub;
        folder = sub;
        at = end;
    }
}

bool Identity(HANDLE file, uint64_t& volume, uint64_t& index, bool& regular) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    regular = NotRegular(info.dwFileAttributes) == nullptr;
    return true;
}

}  // namespace

OutputFolder::~OutputFolder() { CloseHeld(fd_); }

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this != &other) {
        CloseHeld(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool OutputFolder::Open(const std::string& path, Create create) {
    CloseHeld(fd_);
    path_ = path;
    const std::wstring name = Win32::FromUtf8(path.empty() ? "." : path);
    if (create == Create::IfMissing && !::CreateDirectoryW(name.c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        error_ = "cannot create the folder " + path + ": " + Win32::ErrorText(::GetLastError());
        return false;
    }
    DWORD error = 0;
    const char* what = nullptr;
    const HANDLE folder = OpenFolder(name, false, error, what);
    if (folder == INVALID_HANDLE_VALUE) {
        error_ = "cannot open the folder " + path + ": " + Win32::ErrorText(error);
        return false;
    }
    fd_ = Held(folder);
    return true;
}

bool OutputFolder::Sub(const std::string& name, OutputFolder& sub) const {
    const std::string path = OutputSystem::Joined(path_, name);
    if (fd_ < 0 || !OutputSystem::PlainName(name)) {
        error_ = "cannot make the folder " + path + ": not one name in an open folder";
        return false;
    }
    DWORD error = 0;
    const char* what = nullptr;
    const HANDLE folder = OpenSub(H(fd_), name, true, error, what);
    if (folder == INVALID_HANDLE_VALUE) {
        error_ = "cannot open the folder " + path + ": " +
                 (what != nullptr ? std::string(what) : Win32::ErrorText(error));
        return false;
    }
    sub = OutputFolder();
    sub.fd_ = Held(folder);
    sub.path_ = path;
    return true;
}

bool OutputFile::Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders,
                      Unfinished unfinished) {
    if (fd_ >= 0) return false;
    Reset();
    DWORD error = 0;
    const char* what = nullptr;
    const HANDLE folder =
        OpenHoldingFolder(path, hostFolder, folders == Folders::Create, name_, error, what);
    if (folder == INVALID_HANDLE_VALUE) return Fail(what, static_cast<int>(error));
    return OpenIn(Held(folder), mode, false, unfinished == Unfinished::Remove);
}

bool OutputFile::OpenIn(int folderFd, Mode mode, bool atomic, bool removeUnfinished) {
    folderFd_ = folderFd;
    atomic_ = atomic;
    removeUnfinished_ = removeUnfinished;
    const std::wstring target = Child(H(folderFd_), name_);
    if (target.empty()) return Fail("cannot name its folder", static_cast<int>(::GetLastError()));
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Only a regular file is replaced; anything else at the name is refused.
        if (const char* what = NotRegular(attributes)) return Fail(what, 0);
        if (!atomic && !::DeleteFileW(target.c_str()))
            return Fail(nullptr, static_cast<int>(::GetLastError()));
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return Fail(nullptr, static_cast<int>(::GetLastError()));
    }
    const DWORD access = mode == Mode::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = 0;
    if (!atomic) {
        file = ::CreateFileW(target.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) error = ::GetLastError();
    } else {
        static std::atomic<unsigned> serial{0};  // files may be made on several threads at once
        for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
            std::snprintf(temporary_, sizeof temporary_, ".part-%lu-%u",
                          static_cast<unsigned long>(::GetCurrentProcessId()),
                          serial.fetch_add(1, std::memory_order_relaxed));
            const std::wstring part = Child(H(folderFd_), temporary_);
            file = ::CreateFileW(part.c_str(), access, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) error = ::GetLastError();
            if (file == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        temporary_[0] = '\0';
        return Fail(nullptr, static_cast<int>(error));
    }
    fd_ = Held(file);
    bool regular = false;
    if (!Identity(file, device_, inode_, regular) || !regular)
        return Fail("not the regular file just made", 0);
    return true;
}

bool OutputFile::ReadAt(uint64_t offset, void* dst, std::size_t size) {
    if (fd_ < 0 || !Flush()) return false;
    auto* bytes = static_cast<uint8_t*>(dst);
    std::size_t got = 0;
    while (got < size) {
        OVERLAPPED at{};
        const uint64_t from = offset + got;
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const std::size_t left = size - got;
        const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(H(fd_), bytes + got, piece, &n, &at)) {
            const DWORD error = ::GetLastError();
            return Fail("cannot read it back",
                        static_cast<int>(error == ERROR_HANDLE_EOF ? ERROR_READ_FAULT : error));
        }
        if (n == 0) return Fail("cannot read it back", ERROR_READ_FAULT);
        got += n;
    }
    // A read at an offset moves the file pointer of a synchronous handle: back to the end, where
    // the next write goes.
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(H(fd_), zero, nullptr, FILE_END))
        return Fail(nullptr, static_cast<int>(::GetLastError()));
    return true;
}

bool OutputFile::Close() {
    if (fd_ < 0) {
        if (!failed_) Fail("the file is not open", ERROR_INVALID_HANDLE);
        return false;
    }
    if (!Flush()) return false;
    const HANDLE file = H(std::exchange(fd_, -1));
    if (!::CloseHandle(file)) return Fail(nullptr, static_cast<int>(::GetLastError()));
    if (atomic_) {
        // Checked again: what stands at the name may have changed since it was opened.
        const std::wstring target = Child(H(folderFd_), name_);
        const std::wstring part = Child(H(folderFd_), temporary_);
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (const char* what = NotRegular(attributes)) return Fail(what, 0);
        }
        if (target.empty() || part.empty() ||
            !::MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
            return Fail(nullptr, static_cast<int>(::GetLastError()));
        temporary_[0] = '\0';
    }
    CloseHeld(folderFd_);
    if (hashing_) hash_.FinishHex(digest_);
    hashing_ = false;
    return true;
}

void OutputFile::Discard() {
    CloseHeld(fd_);
    Remove();
    used_ = 0;
}

bool OutputFile::WriteOut(const uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const std::size_t left = size - done;
        const DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::WriteFile(H(fd_), data + done, piece, &n, nullptr))
            return Fail(nullptr, static_cast<int>(::GetLastError()));
        if (n == 0) return Fail(nullptr, ERROR_WRITE_FAULT);
        done += n;
    }
    if (hashing_) hash_.Update(data, size);
    return true;
}

void OutputFile::Remove() {
    if (folderFd_ < 0) return;
    if (temporary_[0] != '\0') {
        const std::wstring part = Child(H(folderFd_), temporary_);
        if (!part.empty()) ::DeleteFileW(part.c_str());
        temporary_[0] = '\0';
    } else if (removeUnfinished_) {
        // Only the file this object made: not one put in its place since.
        const std::wstring target = Child(H(folderFd_), name_);
        const HANDLE file =
            target.empty()
                ? INVALID_HANDLE_VALUE
                : ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            uint64_t volume = 0, index = 0;
            bool regular = false;
            const bool same = Identity(file, volume, index, regular) && regular &&
                              volume == device_ && index == inode_;
            ::CloseHandle(file);
            if (same) ::DeleteFileW(target.c_str());
        }
    }
    CloseHeld(folderFd_);
}

}  // namespace Corvane::Lumera
