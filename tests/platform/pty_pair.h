// A bare pseudo-terminal pair for the serial layer's tests: the test plays the device on the
// master, the code under test opens the slave by its path.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace Corvane::Lumera::PlatformTest {

class PtyPair {
public:
    // Throws std::system_error when the system gives no pseudo-terminal.
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    int Master() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Closing the master hangs up every descriptor open on the slave.
    void CloseMaster();

    // Writes all of `bytes` to the master; false when that fails or takes beyond `deadline`.
    bool Send(const std::string& bytes,
              std::chrono::milliseconds deadline = std::chrono::milliseconds(20'000));
    // Reads from the master until `count` bytes have come or `deadline` has passed.
    std::string Receive(std::size_t count,
                        std::chrono::milliseconds deadline = std::chrono::milliseconds(20'000));

private:
    int master_ = -1;
    std::string slavePath_;
};

// All 256 byte values, in order.
std::string EveryByte();

}  // namespace Corvane::Lumera::PlatformTest
