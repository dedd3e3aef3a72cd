// The piece size of bulk reads. A reply reaches the computer through the USB bridge in packets,
// and a packet that is only partly filled waits for the bridge's latency timer; so on a known
// bridge a read piece whose reply fills whole packets comes as soon as the wire has carried it,
// while a maxData piece's tail waits out the timer. Everywhere else (another serial device, a
// pseudo-terminal) the pieces are maxData, as large as the instrument allows.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

// What the device layer knows of the bridge in use.
struct BridgeTiming {
    int usbPacketBytes = 0;  // bulk-in packet with its two status bytes; 0: no known bridge
    int latencyMs = -1;      // the timer in force; -1: not known
    uint32_t bitRate = 0;    // the line's bit rate
};

// The data bytes one read transaction of a bulk transfer carries, for an instrument whose
// maxData is `maxData` (1 to 502): the largest piece not above maxData whose reply (10 bytes of
// framing and the data) fills whole packets, where the timer is longer than the time a packet
// takes to fill at the bit rate (it would otherwise run out while the packet fills, and whole
// packets gain nothing); maxData in every other case. So 486 on 64-byte-packet chips at
// 3,000,000 bit/s, and on 512-byte-packet chips 500 at a timer of 2 ms or more, 502 at 1 ms.
int32_t ReadPieceFor(int32_t maxData, const BridgeTiming& bridge);

// The same for the device opened last and the current identity's maxData (which must be
// usable, UsablePacketLength).
int32_t CurrentReadPiece(int32_t maxData);

}  // namespace Corvane::Lumera
