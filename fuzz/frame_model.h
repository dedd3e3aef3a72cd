// The link's frames as the fuzzers know them, written apart from the library's own code so that
// the library's checks are judged against a second reading of the frame layout: comando (u16),
// direccion (u32), cantidad (u16), the data, and the 16-bit sum of every byte before it, all
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvane::Lumera::Fuzz {

inline constexpr uint16_t kComandoRead = 0;
inline constexpr uint16_t kComandoWrite = 1;
inline constexpr std::size_t kLargestRun = 502;  // 512-byte transaction buffer less the framing

inline uint16_t FrameSum(const uint8_t* bytes, std::size_t n) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum & 0xFFFF);
}

inline uint32_t LittleEndian(const uint8_t* bytes, std::size_t width) {
    uint32_t v = 0;
    for (std::size_t i = width; i-- > 0;) v = (v << 8) | bytes[i];
    return v;
}

inline void AppendLittleEndian(std::vector<uint8_t>& out, uint32_t v, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A whole frame: header, `data` (may be empty), checksum.
inline std::vector<uint8_t> Frame(uint16_t comando, uint32_t direccion, uint16_t cantidad,
                                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> f;
    AppendLittleEndian(f, comando, 2);
    AppendLittleEndian(f, direccion, 4);
    AppendLittleEndian(f, cantidad, 2);
    f.insert(f.end(), data.begin(), data.end());
    AppendLittleEndian(f, FrameSum(f.data(), f.size()), 2);
    return f;
}

// The checksum of the frame of `length` bytes at `frame`, set right.
inline void Reseal(uint8_t* frame, std::size_t length) {
    if (length < 2) return;
    const uint16_t sum = FrameSum(frame, length - 2);
    frame[length - 2] = static_cast<uint8_t>(sum);
    frame[length - 1] = static_cast<uint8_t>(sum >> 8);
}

// True when the `length` bytes at `frame` are a reply that answers the request (comando,
// direccion, cantidad): right checksum and every field echoed. `length` is the reply's whole
// expected length (cantidad + 10 for a read, 10 for a write).
inline bool AnswersRequest(const uint8_t* frame, std::size_t length, uint16_t comando,
                           uint32_t direccion, uint16_t cantidad) {
    if (length < 10) return false;
    return FrameSum(frame, length - 2) == LittleEndian(frame + length - 2, 2) &&
           LittleEndian(frame, 2) == comando && LittleEndian(frame + 2, 4) == direccion &&
           LittleEndian(frame + 6, 2) == cantidad;
}

}  // namespace Corvane::Lumera::Fuzz
