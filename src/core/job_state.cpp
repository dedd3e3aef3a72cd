#include "core/job_state.h"

#include <algorithm>
#include <cstring>

namespace Corvane::Lumera {

bool StoreName(char (&dst)[kNameCapacity], const char* text, std::size_t size) {
    // The stored text ends at the first NUL or after 260 bytes. Either way it is then not the
    // name the host asked for, which the caller learns from the result.
    const auto length = static_cast<std::size_t>(std::find(text, text + size, '\0') - text);
    const std::size_t stored = std::min<std::size_t>(length, kNameCapacity - 1);
    std::memcpy(dst, text, stored);
    std::memset(dst + stored, 0, kNameCapacity - stored);
    return stored == size;
}

}  // namespace Corvane::Lumera
