#include "platform/posix/serial_io.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera::SerialIo {
namespace {

using Clock = std::chrono::steady_clock;

enum class Wait { Ready, TimedOut, Lost };

// Sleeps until the descriptor is ready for `events` or reports a hang-up or an error.
Wait WaitFor(int fd, short events, Clock::time_point deadline, bool& hangupSeen) {
    pollfd entry{fd, events, 0};
    const int ready = FdIo::PollUntil(&entry, 1, deadline);
    if (ready < 0) return Wait::Lost;
    if (ready == 0) return Wait::TimedOut;
    if (entry.revents & POLLNVAL) return Wait::Lost;
    if (entry.revents & (POLLHUP | POLLERR)) hangupSeen = true;
    return Wait::Ready;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

Transfer ReadFor(int fd, void* buffer, std::size_t size, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto* bytes = static_cast<unsigned char*>(buffer);
    Transfer result;
    bool hangupSeen = false;
    while (result.count < size) {
        const ssize_t n = FdIo::Read(fd, bytes + result.count, size - result.count);
        if (n > 0) {
            result.count += static_cast<std::size_t>(n);
            continue;
        }
        // End of file on a terminal in raw mode is a hang-up (the device or the pseudo-terminal's
        // other side is gone); a terminal with its other side closed reports EIO. A device that
        // signalled a hang-up and still has nothing to read is gone as well: waiting again would
        // only spin.
        if (n == 0 || !WouldBlock(errno) || hangupSeen) {
            result.deviceLost = true;
            return result;
        }
        const Wait wait = WaitFor(fd, POLLIN, deadline, hangupSeen);
        if (wait == Wait::TimedOut) return result;
        if (wait == Wait::Lost) {
            result.deviceLost = true;
            return result;
        }
    }
    return result;
}

Transfer WriteFor(int fd, const void* buffer, std::size_t size, uint32_t timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    Transfer result;
    bool hangupSeen = false;
    while (result.count < size) {
        const ssize_t n = FdIo::Write(fd, bytes + result.count, size - result.count);
        if (n > 0) {
            result.count += static_cast<std::size_t>(n);
            continue;
        }
        // EIO once the device has hung up. A write that moves nothing without saying why (no
        // terminal does that) could not make progress either, and must not spin.
        if (n == 0 || !WouldBlock(errno)) {
            result.deviceLost = true;
            return result;
        }
        const Wait wait = WaitFor(fd, POLLOUT, deadline, hangupSeen);
        if (wait == Wait::TimedOut) return result;
        if (wait == Wait::Lost || hangupSeen) {
            result.deviceLost = true;  // nothing more can be written to a device that hung up
            return result;
        }
    }
    return result;
}

}  // namespace Corvane::Lumera::SerialIo
