// Packet counts of bulk transfers.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

// The number of packets of at most L bytes that carry `size` bytes: size / L rounded up, in
// signed 32-bit arithmetic; 0 for a size of 0. L must be 1 to 502 (callers check it first).
inline int32_t LMRSrvGetCantidadDePaquetes(int32_t size, int32_t L) {
    int32_t n = size / L;
    if (size % L != 0) ++n;
    return n;
}

}  // namespace Corvane::Lumera
