#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera {
namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

std::string FileErrorText(int error) { return std::strerror(error); }

bool InputFile::Open(const std::string& path, NameText, Link link) {
    Close();
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (link == Link::AsItself ? O_NOFOLLOW : 0);
    const int fd = FdIo::Retry([&] { return ::open(path.c_str(), flags); });
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    handle_ = fd;
    return true;
}

bool InputFile::Stat(bool& regular, int64_t& size) {
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) {
        error_ = errno;
        return false;
    }
    regular = S_ISREG(st.st_mode);
    size = st.st_size;
    return true;
}

std::size_t InputFile::Read(void* buffer, std::size_t size, bool& failed) {
    const FdIo::Moved moved = FdIo::ReadFull(Fd(handle_), buffer, size);
    failed = moved.error != 0;
    if (failed) error_ = moved.error;
    return moved.count;
}

void InputFile::Close() {
    if (handle_ != kClosed) ::close(Fd(handle_));
    handle_ = kClosed;
}

std::FILE* OpenRegularStream(const std::string& path, NameText) {
    // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) ::close(fd);
    return stream;
}

bool SeekStream(std::FILE* stream, int64_t offset, int whence) {
    return ::fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

namespace {

bool Refuse(const std::string& path, const std::string& why, std::string* whyNot) {
    if (whyNot != nullptr) *whyNot = "cannot open " + path + ": " + why;
    return false;
}

bool Stream(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

bool AppendFile::Create(const std::string& path, std::string* whyNot) {
    Close();
    // What the name leads to (links followed) tells the two apart. A character device or a FIFO
    // is one the user named on purpose (/dev/stderr, a FIFO a reader waits on): it is written
    // as it is, nothing created or emptied, and a FIFO nobody reads is refused at once instead
    // of waited for.
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0 && Stream(target.st_mode)) {
        const int fd = FdIo::Retry(
            [&] { return ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
        if (fd < 0) {
            const int error = errno;
            return Refuse(path, S_ISFIFO(target.st_mode) && error == ENXIO ? "no process reads the FIFO"
                                                                           : std::strerror(error),
                          whyNot);
        }
        struct stat opened {};
        // Each line is written whole, so the writes wait from here on.
        if (::fstat(fd, &opened) != 0 || !Stream(opened.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
            ::close(fd);
            return Refuse(path, "it changed while it was opened", whyNot);
        }
        handle_ = fd;
        return true;
    }
    // Anything else follows the writers' rules: a new file, or a regular file at the name
    // replaced (unlinked, so its other hard links keep their content, and created anew); a
    // symbolic link at the name is not followed, and nothing else is replaced.
    struct stat at {};
    if (::lstat(path.c_str(), &at) == 0) {
        if (S_ISLNK(at.st_mode)) {
            return Refuse(path, "it is a symbolic link, which a trace does not follow (name the file itself)", whyNot);
        }
        if (!S_ISREG(at.st_mode)) return Refuse(path, "it is neither a regular file nor a device", whyNot);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Refuse(path, std::strerror(errno), whyNot);
    } else if (errno != ENOENT) {
        return Refuse(path, std::strerror(errno), whyNot);
    }
    const int fd = FdIo::Retry([&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC | O_NONBLOCK,
                      0666);
    });
    if (fd < 0) return Refuse(path, std::strerror(errno), whyNot);
    struct stat made {};
    if (::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode) || ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
        ::close(fd);
        return Refuse(path, "it is no regular file", whyNot);
    }
    handle_ = fd;
    return true;
}

bool AppendFile::Write(const void* data, std::size_t size) {
    return FdIo::WriteFull(Fd(handle_), data, size).count == size;
}

bool AppendFile::Close() {
    if (handle_ == kClosed) return true;
    const bool closed = ::close(Fd(handle_)) == 0;
    handle_ = kClosed;
    return closed;
}

}  // namespace Corvane::Lumera
