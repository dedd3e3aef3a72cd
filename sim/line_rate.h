// The bit rate of a pseudo-terminal's line, as the host set it on its side.
//
// On Linux the termios requests on a pseudo-terminal's master address its slave side, so the
// simulator learns the rate the host chose by asking its own master end.
#pragma once

#include <cstdint>
#include <optional>

namespace Corvane::Lumera::Sim {

// The output bit rate of the terminal behind `fd`, or nothing when it cannot be read.
std::optional<uint32_t> ReadLineRate(int fd);

// Sets both bit rates of the terminal behind `fd` to any value (not only the standard ones).
bool SetLineRate(int fd, uint32_t rate);

}  // namespace Corvane::Lumera::Sim
