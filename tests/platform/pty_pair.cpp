#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera::PlatformTest {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyPair::PtyPair() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) Fail("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0 ||
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(master_);
        errno = error;
        Fail("pseudo-terminal set-up");
    }
    slavePath_ = name;
}

PtyPair::~PtyPair() { CloseMaster(); }

void PtyPair::CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

bool PtyPair::Send(const std::string& bytes, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = FdIo::Write(master_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) return false;
        pollfd entry{master_, POLLOUT, 0};
        if (FdIo::PollUntil(&entry, 1, end) <= 0) return false;
    }
    return true;
}

std::string PtyPair::Receive(std::size_t count, std::chrono::milliseconds deadline) {
    const auto end = Clock::now() + deadline;
    std::string got;
    char buffer[4096];
    while (got.size() < count) {
        const std::size_t want = std::min(count - got.size(), sizeof buffer);
        const ssize_t n = FdIo::Read(master_, buffer, want);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || errno != EAGAIN) break;
        pollfd entry{master_, POLLIN, 0};
        if (FdIo::PollUntil(&entry, 1, end) <= 0) break;
    }
    return got;
}

std::string EveryByte() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
    return bytes;
}

}  // namespace Corvane::Lumera::PlatformTest
