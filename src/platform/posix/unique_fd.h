// An owning file descriptor: closes what it holds when it goes, so that every early return of a
// function that opened something closes it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace Corvane::Lumera {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return fd_; }
    bool IsOpen() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it: the caller owns it now.
    int Release() noexcept { return std::exchange(fd_, -1); }

    // Closes the descriptor held (if any, without reporting) and holds `fd` instead.
    void Reset(int fd = -1) noexcept {
        const int old = std::exchange(fd_, fd);
        if (old >= 0 && old != fd) ::close(old);
    }

    // Closes now: 0, or the errno value of close() (for a file, a write the kernel could not
    // complete may show only here). Not retried on EINTR: Linux releases the descriptor whatever
    // close() returns, and a second close could close another thread's new descriptor.
    int Close() noexcept {
        const int fd = Release();
        if (fd < 0) return EBADF;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_ = -1;
};

}  // namespace Corvane::Lumera
