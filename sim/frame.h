// The instrument's side of the framing: request frames in, reply frames out.
//
// A frame is comando (u16), direccion (u32), cantidad (u16), the data (write request, read
// reply) and the 16-bit sum of every byte before it, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace Corvane::Lumera::Sim {

inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kFrameOverhead = 10;  // header and checksum
inline constexpr uint16_t kRead = 0;
inline constexpr uint16_t kWrite = 1;

struct FrameHeader {
    uint16_t comando = 0;
    uint32_t direccion = 0;
    uint16_t cantidad = 0;
};

// The 16-bit sum of the bytes, wrapping modulo 65536.
uint16_t Sum16(std::span<const uint8_t> bytes);

FrameHeader DecodeHeader(std::span<const uint8_t, kHeaderSize> bytes);

// The length of the request frame that starts with this header, or nothing when no host would
// send it (an unknown comando, or a write longer than `maxWriteData`).
std::optional<std::size_t> RequestLength(const FrameHeader& header, std::size_t maxWriteData);

// True when the last two bytes of the frame hold the sum of the bytes before them.
bool ChecksumMatches(std::span<const uint8_t> frame);

// A whole reply frame: the header, the data (empty for a write acknowledgement) and the sum.
std::vector<uint8_t> EncodeReply(const FrameHeader& header, std::span<const uint8_t> data);

// Recomputes the checksum at the end of a frame after one of its fields was changed.
void Reseal(std::vector<uint8_t>& frame);

// Little-endian access to the fields of a frame under construction.
void PutU16(std::vector<uint8_t>& frame, std::size_t at, uint16_t value);
void PutU32(std::vector<uint8_t>& frame, std::size_t at, uint32_t value);
uint16_t GetU16(std::span<const uint8_t> bytes, std::size_t at);
uint32_t GetU32(std::span<const uint8_t> bytes, std::size_t at);

}  // namespace Corvane::Lumera::Sim
