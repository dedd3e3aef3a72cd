// The descriptors this process has open now: the entries of /proc/self/fd, less the one the
// listing itself holds.
#pragma once

#include <filesystem>

namespace Corvane::Lumera::Testing {

inline int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n - 1;
}

}  // namespace Corvane::Lumera::Testing
