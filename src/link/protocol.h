// Transactions: one framed read or write of a run of bytes at a 32-bit instrument address.
//
// Request and reply frames: comando (u16: 0 read, 1 write), direccion (u32), cantidad (u16),
// the data (write request, read reply), and the 16-bit sum of every preceding byte.
#pragma once

#include <cstdint>

#include "link/link_state.h"

namespace Corvane::Lumera {

inline constexpr uint32_t kFrameBufferSize = 512;
inline constexpr uint32_t kFrameOverhead = 10;
inline constexpr uint32_t kMaxRun = kFrameBufferSize - kFrameOverhead;  // 502

// The caller holds the link lock of `link`. `datos` of a read is written only when the whole
// exchange succeeded and the reply passed every check; a count above 502 is refused before
// sending.
bool RWCReadLock(LinkState& link, uint32_t direccion, uint16_t cantidad, void* datos);
bool RWCWriteLock(LinkState& link, uint32_t direccion, uint16_t cantidad, const void* datos);

// The same, taking the link lock for this one transaction.
bool RWCRead(LinkState& link, uint32_t direccion, uint16_t cantidad, void* datos);
bool RWCWrite(LinkState& link, uint32_t direccion, uint16_t cantidad, const void* datos);

}  // namespace Corvane::Lumera
