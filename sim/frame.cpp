/*
 * Builds and checks frames byte by byte with shifts, so the result does not depend on the
 * computer's own byte order. EncodeReply writes the fields and lets Reseal add the sum that
 * ChecksumMatches tests. The Get and Put functions check no bounds: the caller must make sure the
 * field lies inside the buffer.
 */
#include "frame.h"

#include <algorithm>

namespace Corvane::Lumera::Sim {

uint16_t Sum16(std::span<const uint8_t> bytes) {
    uint16_t sum = 0;
    for (uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
    return sum;
}

uint16_t GetU16(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t GetU32(std::span<const uint8_t> bytes, std::size_t at) {
    // Each byte is widened before its shift; as a promoted int, a byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void PutU16(std::vector<uint8_t>& frame, std::size_t at, uint16_t value) {
    frame[at] = static_cast<uint8_t>(value);
    frame[at + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(std::vector<uint8_t>& frame, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) frame[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

FrameHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes) {
    return {GetU16(bytes, 0), GetU32(bytes, 2), GetU16(bytes, 6)};
}

std::optional<std::size_t> RequestLength(const FrameHeader& header, std::size_t maxWriteData) {
    // A read request carries no data, so its cantidad does not count towards the length.
    if (header.comando == kRead) return kFrameOverhead;
    if (header.comando == kWrite && header.cantidad <= maxWriteData)
        return kFrameOverhead + header.cantidad;
    return std::nullopt;
}

bool ChecksumMatches(std::span<const uint8_t> frame) {
    // Without this test, size() - 2 would wrap to a huge value for a shorter frame.
    if (frame.size() < 2) return false;
    const std::size_t body = frame.size() - 2;
    return Sum16(frame.first(body)) == GetU16(frame, body);
}

void Reseal(std::vector<uint8_t>& frame) {
    const std::size_t body = frame.size() - 2;
    PutU16(frame, body, Sum16(std::span<const uint8_t>(frame).first(body)));
}

std::vector<uint8_t> EncodeReply(const FrameHeader& header, std::span<const uint8_t> data) {
    std::vector<uint8_t> frame(kFrameOverhead + data.size());
    // The count comes from the header, not from data.size(), so an acknowledgement can state a
    // count and carry no data.
    PutU16(frame, 0, header.comando);
    PutU32(frame, 2, header.direccion);
    PutU16(frame, 6, header.cantidad);
    std::copy(data.begin(), data.end(), frame.begin() + kHeaderSize);
    Reseal(frame);
    return frame;
}

}  // namespace Corvane::Lumera::Sim
