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

bool AppendFile::Create(const std::string& path, std::string* whyNot) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (whyNot != nullptr) *whyNot = "cannot open " + path + ": " + std::strerror(errno);
        return false;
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
