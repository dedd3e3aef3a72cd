// The host's end of the simulated wire, opened with plain POSIX calls: the tests of the
// simulator talk to it through this, not through the library's link code.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Corvane::Lumera::Testing {

class HostPort {
public:
    // Opens `path` raw (8 data bits, no parity, no echo) at `bitRate`; see IsOpen.
    explicit HostPort(const std::string& path, uint32_t bitRate = 230400);
    ~HostPort();
    HostPort(const HostPort&) = delete;
    HostPort& operator=(const HostPort&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool SetBitRate(uint32_t bitRate);

    // Writes every byte; false when the line refuses (errno tells why).
    bool Send(std::span<const uint8_t> bytes);
    // Reads until `count` bytes have come or the deadline passes; returns what came.
    std::vector<uint8_t> Receive(std::size_t count, std::chrono::milliseconds deadline);

private:
    int fd_ = -1;
};

}  // namespace Corvane::Lumera::Testing
