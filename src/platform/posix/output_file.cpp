// The output file on Linux: every folder below the caller's opened with O_NOFOLLOW, files made with
// O_EXCL, a temporary renamed over the name with renameat (output_file.h has the rules).
#include "lumera/files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/output_file_system.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera {

namespace OutputSystem {

std::string_view Separators() { return "/"; }
char Separator() { return '/'; }
std::string_view NotInName() { return "/"; }
int NameTooLong() { return ENAMETOOLONG; }
int WriteFault() { return EIO; }
std::string ErrorText(int error) { return std::strerror(error); }

int DuplicateFolder(int folder, int& error) {
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) error = errno;
    return fd;
}

}  // namespace OutputSystem

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// What stands at a name, for the refusal message; nullptr for a regular file.
const char* NotRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return "a symbolic link is there; refused";
    if (S_ISDIR(mode)) return "a folder is there; refused";
    if (S_ISFIFO(mode)) return "a FIFO is there; refused";
    if (S_ISSOCK(mode)) return "a socket is there; refused";
    return "a device is there; refused";
}

// The folder that holds the file `path` names, opened: the caller's folder as named, every
// folder below it without following a link (created first when asked). The file's own name goes
// to `leaf`. -1 on any failure, with errno set.
int OpenHoldingFolder(const char* path, std::size_t hostFolder, bool create, char (&leaf)[256]) {
    const std::size_t length = std::strlen(path);
    errno = EINVAL;
    if (hostFolder > length) return -1;
    UniqueFd folder;
    if (hostFolder == 0) {
        folder.Reset(::open(".", kFolderFlags));
    } else {
        char host[PATH_MAX];
        errno = ENAMETOOLONG;
        if (hostFolder >= sizeof host) return -1;
        std::memcpy(host, path, hostFolder);
        host[hostFolder] = '\0';
        folder.Reset(::open(host, kFolderFlags));
    }
    if (folder.Get() < 0) return -1;

    const char* at = path + hostFolder;
    for (;;) {
        while (*at == '/') ++at;
        const char* end = std::strchr(at, '/');
        const std::size_t size = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        errno = ENAMETOOLONG;
        if (size >= sizeof leaf) return -1;
        std::memcpy(leaf, at, size);
        leaf[size] = '\0';
        errno = EINVAL;
        if (!OutputSystem::PlainName(leaf)) return -1;
        if (end == nullptr) return folder.Release();
        if (create && ::mkdirat(folder.Get(), leaf, 0777) != 0 && errno != EEXIST) return -1;
        folder.Reset(::openat(folder.Get(), leaf, kFolderFlags | O_NOFOLLOW));
        if (folder.Get() < 0) return -1;
        at = end;
    }
}

}  // namespace

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool OutputFolder::Open(const std::string& path, Create create) {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    path_ = path;
    const char* name = path.empty() ? "." : path.c_str();
    if (create == Create::IfMissing && ::mkdir(name, 0777) != 0 && errno != EEXIST) {
        error_ = "cannot create the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = ::open(name, kFolderFlags);
    if (fd_ < 0) {
        error_ = "cannot open the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFolder::Sub(const std::string& name, OutputFolder& sub) const {
    const std::string path = OutputSystem::Joined(path_, name);
    if (fd_ < 0 || !OutputSystem::PlainName(name)) {
        error_ = "cannot make the folder " + path + ": not one name in an open folder";
        return false;
    }
    if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        error_ = "cannot create the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::openat(fd_, name.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const char* what = ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)
                               ? NotRegular(st.st_mode)
                               : nullptr;
        error_ = "cannot open the folder " + path + ": " + (what != nullptr ? what : std::strerror(error));
        return false;
    }
    sub = OutputFolder();
    sub.fd_ = fd;
    sub.path_ = path;
    return true;
}

bool OutputFile::Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders, Unfinished unfinished) {
    if (fd_ >= 0) return false;
    Reset();
    UniqueFd folder(OpenHoldingFolder(path, hostFolder, folders == Folders::Create, name_));
    if (folder.Get() < 0) return Fail(nullptr, errno);
    return OpenIn(folder.Release(), mode, false, unfinished == Unfinished::Remove);
}

bool OutputFile::OpenIn(int folderFd, Mode mode, bool atomic, bool removeUnfinished) {
    folderFd_ = folderFd;
    atomic_ = atomic;
    removeUnfinished_ = removeUnfinished;
    struct stat st {};
    if (::fstatat(folderFd_, name_, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file is replaced; anything else at the name is refused.
        if (const char* what = NotRegular(st.st_mode)) return Fail(what, 0);
        if (!atomic && ::unlinkat(folderFd_, name_, 0) != 0) return Fail(nullptr, errno);
    } else if (errno != ENOENT) {
        return Fail(nullptr, errno);
    }
    const int access = (mode == Mode::ReadWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    if (!atomic) {
        fd_ = ::openat(folderFd_, name_, access, 0666);
    } else {
        static std::atomic<unsigned> serial{0};  // files may be made on several threads at once
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            // Of bounded length, not the name and more, so that a name of up to 255 bytes works.
            std::snprintf(temporary_, sizeof temporary_, ".part-%ld-%u", static_cast<long>(::getpid()),
                          serial.fetch_add(1, std::memory_order_relaxed));
            fd_ = ::openat(folderFd_, temporary_, access, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    if (fd_ < 0) {
        temporary_[0] = '\0';
        return Fail(nullptr, errno);
    }
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return Fail("not the regular file just made", 0);
    device_ = static_cast<uint64_t>(st.st_dev);
    inode_ = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool OutputFile::ReadAt(uint64_t offset, void* dst, std::size_t size) {
    if (fd_ < 0 || !Flush()) return false;
    // An error, or the file ends before `size` bytes: either way the bytes are not there.
    const FdIo::Moved got = FdIo::PReadFull(fd_, dst, size, offset);
    if (got.count != size) return Fail("cannot read it back", got.error != 0 ? got.error : EIO);
    return true;
}

bool OutputFile::Close() {
    if (fd_ < 0) {
        if (!failed_) Fail("the file is not open", EBADF);
        return false;
    }
    if (!Flush()) return false;
    if (::close(std::exchange(fd_, -1)) != 0) return Fail(nullptr, errno);  // bytes may be lost
    if (atomic_) {
        // Checked again: what stands at the name may have changed since it was opened.
        struct stat st {};
        if (::fstatat(folderFd_, name_, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (const char* what = NotRegular(st.st_mode)) return Fail(what, 0);
        }
        if (::renameat(folderFd_, temporary_, folderFd_, name_) != 0) return Fail(nullptr, errno);
        temporary_[0] = '\0';
    }
    ::close(std::exchange(folderFd_, -1));
    if (hashing_) hash_.FinishHex(digest_);
    hashing_ = false;
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    Remove();
    used_ = 0;
}

bool OutputFile::WriteOut(const uint8_t* data, std::size_t size) {
    // Like fwrite: a short write goes on with the rest until the system refuses.
    const FdIo::Moved moved = FdIo::WriteFull(fd_, data, size);
    if (moved.error != 0) return Fail(nullptr, moved.error);
    if (hashing_) hash_.Update(data, size);
    return true;
}

void OutputFile::Remove() {
    if (folderFd_ < 0) return;
    if (temporary_[0] != '\0') {
        ::unlinkat(folderFd_, temporary_, 0);
        temporary_[0] = '\0';
    } else if (removeUnfinished_) {
        // Only the file this object made: not one put in its place since.
        struct stat st {};
        if (::fstatat(folderFd_, name_, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_dev) == device_ &&
            static_cast<uint64_t>(st.st_ino) == inode_) {
            ::unlinkat(folderFd_, name_, 0);
        }
    }
    ::close(std::exchange(folderFd_, -1));
}

}  // namespace Corvane::Lumera
