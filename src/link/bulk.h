// Bulk transfers: a run of bytes moved in consecutive packets of at most L bytes, each packet
// one transaction taken under the link lock by itself.
#pragma once

#include <cstdint>

#include "link/protocol.h"
#include "link/link_state.h"

namespace Corvane::Lumera {

enum class RunStop { Done, LinkFailed, Stopped };

// Reads `length` bytes from `address` into `dst` in packets of at most `L` bytes. After every
// packet read successfully, `afterPacket()` runs; when it returns false the run stops
// (Stopped). A failed read stops with LinkFailed. L must be 1 to 502.
template <class AfterPacket>
RunStop ReadRun(LinkState& link, uint32_t address, uint8_t* dst, uint32_t length, int32_t L,
                AfterPacket&& afterPacket) {
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = length - done < static_cast<uint32_t>(L) ? length - done : static_cast<uint32_t>(L);
        if (!RWCRead(link, address + done, static_cast<uint16_t>(n), dst + done))
            return RunStop::LinkFailed;
        done += n;
        if (!afterPacket()) return RunStop::Stopped;
    }
    return RunStop::Done;
}

// Writes `length` bytes from `src` to `address` in packets of at most `L` bytes, the same way.
template <class AfterPacket>
RunStop WriteRun(LinkState& link, uint32_t address, const uint8_t* src, uint32_t length, int32_t L,
                 AfterPacket&& afterPacket) {
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = length - done < static_cast<uint32_t>(L) ? length - done : static_cast<uint32_t>(L);
        if (!RWCWrite(link, address + done, static_cast<uint16_t>(n), src + done))
            return RunStop::LinkFailed;
        done += n;
        if (!afterPacket()) return RunStop::Stopped;
    }
    return RunStop::Done;
}

}  // namespace Corvane::Lumera
