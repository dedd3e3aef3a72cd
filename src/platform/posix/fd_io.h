// System calls on descriptors that a signal may interrupt, retried on EINTR here once instead of
// at each call site, and the loops that move a whole buffer through read(), write() or pread().
// Header only, so that the simulator and the tests, which do not link the library, use the same.
#pragma once

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace Corvane::Lumera::FdIo {

// Calls `call` until it does anything but fail with EINTR, and returns its last result (errno as
// that call left it). For calls that return a negative value on failure.
template <class Call>
auto Retry(Call&& call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// read(), write() and pread() as the system has them, except that EINTR never comes back.
inline ssize_t Read(int fd, void* buffer, std::size_t size) {
    return Retry([&] { return ::read(fd, buffer, size); });
}
inline ssize_t Write(int fd, const void* buffer, std::size_t size) {
    return Retry([&] { return ::write(fd, buffer, size); });
}
inline ssize_t PRead(int fd, void* buffer, std::size_t size, uint64_t offset) {
    return Retry([&] { return ::pread(fd, buffer, size, static_cast<off_t>(offset)); });
}

// An ioctl: 0, or the errno value of its failure.
template <class Argument>
int Ioctl(int fd, unsigned long request, Argument argument) {
    return Retry([&] { return ::ioctl(fd, request, argument); }) < 0 ? errno : 0;
}

// waitpid() without EINTR.
inline pid_t WaitPid(pid_t pid, int* status, int options) {
    return Retry([&] { return ::waitpid(pid, status, options); });
}

// poll() until `deadline`: a wait that a signal interrupts goes on for the time left. Returns
// what poll() returns: the number of entries ready, 0 once the deadline has passed, or -1 with
// errno set.
inline int PollUntil(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // Rounded up, so that poll() never wakes just before the deadline and spins.
        const auto ms = left <= left.zero()
                            ? 0
                            : std::chrono::ceil<std::chrono::milliseconds>(left).count();
        const int ready = ::poll(fds, count, ms > INT_MAX ? INT_MAX : static_cast<int>(ms));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && ms > 0) continue;  // woke early: the loop head decides
        return ready;
    }
}

// What a whole-buffer transfer moved. `error` is 0 or the errno value that stopped it; a read
// with error 0 and a count below the size met the end of the file.
struct Moved {
    std::size_t count = 0;
    int error = 0;
};

// Reads until `size` bytes, the end of the file, or an error (on a non-blocking descriptor,
// EAGAIN is an error like any other: the caller waits and calls again for the rest).
inline Moved ReadFull(int fd, void* buffer, std::size_t size) {
    Moved moved;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (moved.count < size) {
        const ssize_t n = Read(fd, bytes + moved.count, size - moved.count);
        if (n < 0) moved.error = errno;
        if (n <= 0) break;
        moved.count += static_cast<std::size_t>(n);
    }
    return moved;
}

// Reads `size` bytes at `offset` on, as ReadFull does; the file position stays where it was.
inline Moved PReadFull(int fd, void* buffer, std::size_t size, uint64_t offset) {
    Moved moved;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (moved.count < size) {
        const ssize_t n = PRead(fd, bytes + moved.count, size - moved.count, offset + moved.count);
        if (n < 0) moved.error = errno;
        if (n <= 0) break;
        moved.count += static_cast<std::size_t>(n);
    }
    return moved;
}

// Writes until all `size` bytes are written or the system refuses: like fwrite, a short write
// goes on with the rest. A write that moves nothing and reports no error stops with EIO, so the
// loop never spins.
inline Moved WriteFull(int fd, const void* buffer, std::size_t size) {
    Moved moved;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (moved.count < size) {
        const ssize_t n = Write(fd, bytes + moved.count, size - moved.count);
        if (n <= 0) {
            moved.error = n < 0 ? errno : EIO;
            break;
        }
        moved.count += static_cast<std::size_t>(n);
    }
    return moved;
}

}  // namespace Corvane::Lumera::FdIo
