// Uses the kernel's termios2 for any bit rate; kept apart from <termios.h>, which clashes.
#include "host_port.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera::Testing {

HostPort::HostPort(const std::string& path, uint32_t bitRate) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return;
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    t.c_cflag = CS8 | CREAD | CLOCAL;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd_, TCSETS2, &t) != 0 || !SetBitRate(bitRate)) {
        close(fd_);
        fd_ = -1;
        return;
    }
    ioctl(fd_, TCFLSH, TCIOFLUSH);
}

HostPort::~HostPort() {
    if (fd_ >= 0) close(fd_);
}

bool HostPort::SetBitRate(uint32_t bitRate) {
    termios2 t{};
    if (ioctl(fd_, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = bitRate;
    t.c_ispeed = bitRate;
    return ioctl(fd_, TCSETS2, &t) == 0;
}

bool HostPort::Send(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = FdIo::Write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> HostPort::Receive(std::size_t count, std::chrono::milliseconds deadline) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + deadline;
    std::vector<uint8_t> got;
    while (got.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (FdIo::PollUntil(&p, 1, end) <= 0) break;
        uint8_t buffer[1024];
        const std::size_t want = std::min(sizeof buffer, count - got.size());
        const ssize_t n = FdIo::Read(fd_, buffer, want);
        if (n > 0)
            got.insert(got.end(), buffer, buffer + n);
        else if (n == 0 || errno != EAGAIN)
            break;  // hung up
    }
    return got;
}

}  // namespace Corvane::Lumera::Testing
