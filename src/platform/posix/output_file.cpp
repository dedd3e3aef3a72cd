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

#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// One name of a path: not empty, no '/', and neither "." nor "..", which would leave the folder.
bool PlainName(const char* name) {
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strchr(name, '/') == nullptr;
}

// What stands at a name, for the refusal message; nullptr for a regular file.
const char* NotRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return "a symbolic link is there; refused";
    if (S_ISDIR(mode)) return "a folder is there; refused";
    if (S_ISFIFO(mode)) return "a FIFO is there; refused";
    if (S_ISSOCK(mode)) return "a socket is there; refused";
    return "a device is there; refused";
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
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
        if (!PlainName(leaf)) return -1;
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
    const std::string path = Joined(path_, name);
    if (fd_ < 0 || !PlainName(name.c_str()) || name.size() != std::strlen(name.c_str())) {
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

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Reset() {
    Discard();
    failed_ = false;
    what_ = nullptr;
    error_ = 0;
    used_ = 0;
    position_ = 0;
    name_[0] = '\0';
    display_.clear();
    message_.clear();
    digest_.clear();
    hashing_ = false;
}

bool OutputFile::OpenNamed(const char* path, Mode mode, Unfinished unfinished) {
    const char* slash = std::strrchr(path, '/');
    // "/x" is the file x in the root folder, whose name is the slash itself.
    const std::size_t folder = slash == nullptr ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    return Open(path, folder, mode, Folders::Existing, unfinished);
}

bool OutputFile::Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders, Unfinished unfinished) {
    if (fd_ >= 0) return false;
    Reset();
    UniqueFd folder(OpenHoldingFolder(path, hostFolder, folders == Folders::Create, name_));
    if (folder.Get() < 0) return Fail(nullptr, errno);
    return OpenIn(folder.Release(), mode, false, unfinished == Unfinished::Remove);
}

bool OutputFile::Create(const std::string& path) {
    if (fd_ >= 0) return false;
    Reset();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    OutputFolder parent;
    if (!parent.Open(folder, OutputFolder::Create::No)) {
        display_ = path;
        message_ = "cannot write " + path + ": " + parent.Error();
        failed_ = true;
        return false;
    }
    return CreateIn(parent, name, path);
}

bool OutputFile::Create(const OutputFolder& folder, const std::string& name) {
    if (fd_ >= 0) return false;
    return CreateIn(folder, name, Joined(folder.Path(), name));
}

bool OutputFile::CreateIn(const OutputFolder& folder, const std::string& name, const std::string& display) {
    Reset();
    display_ = display;
    if (!PlainName(name.c_str()) || name.size() != std::strlen(name.c_str())) return Fail("not a file name", 0);
    if (name.size() >= sizeof name_) return Fail(nullptr, ENAMETOOLONG);
    std::memcpy(name_, name.c_str(), name.size() + 1);
    const int fd = ::fcntl(folder.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Fail("cannot open its folder", errno);
    return OpenIn(fd, Mode::Write, true, true);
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

void OutputFile::HashContent() {
    hash_ = Sha256();
    hashing_ = true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > kBufferSize - used_) {
        if (!Flush()) return false;
        if (size > kBufferSize) {
            if (!WriteOut(bytes, size)) return false;
            position_ += size;
            return true;
        }
    }
    std::memcpy(buffer_ + used_, bytes, size);
    used_ += size;
    position_ += size;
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
    if (hashing_) digest_ = hash_.FinishHex();
    hashing_ = false;
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    Remove();
    used_ = 0;
}

bool OutputFile::Flush() {
    if (used_ == 0) return true;
    const std::size_t used = used_;
    used_ = 0;
    return WriteOut(buffer_, used);
}

bool OutputFile::WriteOut(const uint8_t* data, std::size_t size) {
    // Like fwrite: a short write goes on with the rest until the system refuses.
    const FdIo::Moved moved = FdIo::WriteFull(fd_, data, size);
    if (moved.error != 0) return Fail(nullptr, moved.error);
    if (hashing_) hash_.Update(data, size);
    return true;
}

bool OutputFile::Fail(const char* what, int error) {
    if (!failed_) {
        what_ = what;
        error_ = error;
    }
    failed_ = true;
    Discard();
    return false;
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

std::string OutputFile::Error() const {
    if (!message_.empty()) return message_;
    if (!failed_) return std::string();
    std::string reason;
    if (what_ != nullptr) {
        reason = what_;
        if (error_ != 0) reason += std::string(": ") + std::strerror(error_);
    } else {
        reason = std::strerror(error_ != 0 ? error_ : EIO);
    }
    return "cannot write " + Path() + ": " + reason;
}

std::string OutputFile::Path() const { return display_.empty() ? std::string(name_) : display_; }

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    OutputFile file;
    if (file.Create(path) && file.Write(bytes) && file.Close()) return true;
    error = file.Error();
    return false;
}

}  // namespace Corvane::Lumera
