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

// How a job's bulk reads are cut: the piece of a full read, and how far a short read (a record
// shorter than a piece, the last piece of a run) may be lengthened so that its reply, too, ends
// on a packet boundary and comes without waiting for the timer.
struct ReadPieces {
    int32_t piece = 0;      // a full read: ReadPieceFor
    int32_t perPacket = 0;  // data bytes of one packet; 0: short reads are never lengthened
    int32_t maxExtra = 0;   // the most bytes a short read may grow by

    // The count to read for `wanted` bytes (1 to piece) at an address followed by `room` more
    // bytes of the same instrument block: the least count not below `wanted` whose reply fills
    // whole packets, where that stays within the piece, the room and maxExtra; `wanted` itself
    // otherwise. The bytes past `wanted` are the block's, read and not used.
    int32_t ShortRead(int32_t wanted, uint32_t room) const;
};

// Short reads are lengthened only on a bridge whose full pieces fill whole packets, where a
// packet (and the request before it, and a margin for the host's and the instrument's turnaround)
// fills before the timer runs out, and by at most the bytes the wire carries in half the timer's
// period: a short reply's tail waits until the timer runs out, which the timer, restarted by the
// packet before, does most of a period after the reply began. So on 64-byte-packet chips at
// 3,000,000 bit/s at any timer, on 512-byte-packet chips from 3 ms on.
ReadPieces ReadPiecesFor(int32_t maxData, const BridgeTiming& bridge);

// The same for the device opened last (as CurrentReadPiece).
ReadPieces CurrentReadPieces(int32_t maxData);

}  // namespace Corvane::Lumera
