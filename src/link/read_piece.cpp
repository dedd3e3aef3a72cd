#include "link/read_piece.h"

#include "platform/device_status.h"

namespace Corvane::Lumera {
namespace {

constexpr int32_t kFraming = 10;           // a read reply's header and checksum
constexpr int kUsbStatusBytes = 2;         // at the start of every packet of an FTDI bridge
constexpr int64_t kBitsPerByte = 10;       // 8N1 on the wire
constexpr int64_t kRequestBytes = 10;      // a read request
// What a packet's fill is allowed beyond the wire: the host writing the request after the last
// reply and the instrument answering it (0.1 to 0.5 ms measured through the simulator).
constexpr int64_t kTurnaroundUs = 500;

int64_t WireUs(int64_t bytes, uint32_t bitRate) {
    return bytes * kBitsPerByte * 1'000'000 / bitRate;
}

}  // namespace

int32_t ReadPieceFor(int32_t maxData, const BridgeTiming& bridge) {
    const int32_t perPacket = bridge.usbPacketBytes - kUsbStatusBytes;
    if (perPacket <= 0 || bridge.latencyMs < 1 || bridge.bitRate == 0) return maxData;
    // Microseconds for the wire to fill one packet, against the timer's period.
    const int64_t fillUs = WireUs(perPacket, bridge.bitRate);
    if (int64_t{bridge.latencyMs} * 1000 <= fillUs) return maxData;
    const int32_t packets = (maxData + kFraming) / perPacket;
    const int32_t piece = packets * perPacket - kFraming;
    return piece >= 1 ? piece : maxData;
}

int32_t ReadPieces::ShortRead(int32_t wanted, uint32_t room) const {
    if (perPacket <= 0 || wanted <= 0) return wanted;
    const int32_t packets = (wanted + kFraming + perPacket - 1) / perPacket;
    const int32_t whole = packets * perPacket - kFraming;
    const int32_t extra = whole - wanted;
    if (extra == 0 || whole > piece || extra > maxExtra || uint32_t(extra) > room) return wanted;
    return whole;
}

ReadPieces ReadPiecesFor(int32_t maxData, const BridgeTiming& bridge) {
    ReadPieces pieces;
    pieces.piece = ReadPieceFor(maxData, bridge);
    const int32_t perPacket = bridge.usbPacketBytes - kUsbStatusBytes;
    if (perPacket <= 0 || bridge.latencyMs < 1 || bridge.bitRate == 0) return pieces;
    if ((pieces.piece + kFraming) % perPacket != 0) return pieces;  // not a bridge's piece
    const int64_t periodUs = int64_t{bridge.latencyMs} * 1000;
    if (kTurnaroundUs + WireUs(kRequestBytes + perPacket, bridge.bitRate) >= periodUs)
        return pieces;
    pieces.perPacket = perPacket;
    pieces.maxExtra =
        static_cast<int32_t>(periodUs / 2 * bridge.bitRate / kBitsPerByte / 1'000'000);
    return pieces;
}

namespace {

BridgeTiming CurrentBridge() {
    const DeviceStatus status = CurrentDeviceStatus();
    return BridgeTiming{status.usbPacketBytes, status.latencyMs, status.bitRate};
}

}  // namespace

int32_t CurrentReadPiece(int32_t maxData) { return ReadPieceFor(maxData, CurrentBridge()); }

ReadPieces CurrentReadPieces(int32_t maxData) { return ReadPiecesFor(maxData, CurrentBridge()); }

}  // namespace Corvane::Lumera
