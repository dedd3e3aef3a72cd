#include "link/read_piece.h"

#include "platform/device_status.h"

namespace Corvane::Lumera {
namespace {

constexpr int32_t kFraming = 10;           // a read reply's header and checksum
constexpr int kUsbStatusBytes = 2;         // at the start of every packet of an FTDI bridge
constexpr int64_t kBitsPerByte = 10;       // 8N1 on the wire

}  // namespace

int32_t ReadPieceFor(int32_t maxData, const BridgeTiming& bridge) {
    const int32_t perPacket = bridge.usbPacketBytes - kUsbStatusBytes;
    if (perPacket <= 0 || bridge.latencyMs < 1 || bridge.bitRate == 0) return maxData;
    // Microseconds for the wire to fill one packet, against the timer's period.
    const int64_t fillUs = int64_t{perPacket} * kBitsPerByte * 1'000'000 / bridge.bitRate;
    if (int64_t{bridge.latencyMs} * 1000 <= fillUs) return maxData;
    const int32_t packets = (maxData + kFraming) / perPacket;
    const int32_t piece = packets * perPacket - kFraming;
    return piece >= 1 ? piece : maxData;
}

int32_t CurrentReadPiece(int32_t maxData) {
    const DeviceStatus status = CurrentDeviceStatus();
    return ReadPieceFor(maxData, BridgeTiming{status.usbPacketBytes, status.latencyMs, status.bitRate});
}

}  // namespace Corvane::Lumera
