// Timed transfers on a non-blocking serial descriptor: move as many bytes as asked within a
// time limit, sleeping in poll() while the device has nothing to give or no room to take, and
// telling a device that went away from one that is merely slow.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvane::Lumera::SerialIo {

struct Transfer {
    std::size_t count = 0;  // bytes moved, also when the transfer ended early
    bool deviceLost = false;  // the device hung up or failed: later transfers fail as well
};

// Returns when `size` bytes have been read or written, when `timeoutMs` has passed (a count
// below `size`, deviceLost false), or at once when the device is lost. A timeout of 0 moves what
// can be moved without waiting.
Transfer ReadFor(int fd, void* buffer, std::size_t size, uint32_t timeoutMs);
Transfer WriteFor(int fd, const void* buffer, std::size_t size, uint32_t timeoutMs);

}  // namespace Corvane::Lumera::SerialIo
