// Request frames and reply checks written out by hand on the test side, so that the
// simulator's own frame code is checked against an independent reading of the framing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Corvane::Lumera::Testing {

inline uint16_t WireSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    return static_cast<uint16_t>(sum & 0xFFFF);
}

inline void AppendLE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline uint32_t LE(std::span<const uint8_t> bytes, std::size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | bytes[at + static_cast<std::size_t>(i)];
    return v;
}

inline std::vector<uint8_t> Frame(uint16_t comando, uint32_t direccion, uint16_t cantidad,
                                  std::span<const uint8_t> datos = {}) {
    std::vector<uint8_t> f;
    AppendLE(f, comando, 2);
    AppendLE(f, direccion, 4);
    AppendLE(f, cantidad, 2);
    f.insert(f.end(), datos.begin(), datos.end());
    AppendLE(f, WireSum(f), 2);
    return f;
}

inline std::vector<uint8_t> ReadRequest(uint32_t direccion, uint16_t cantidad) {
    return Frame(0, direccion, cantidad);
}

inline std::vector<uint8_t> WriteRequest(uint32_t direccion, std::span<const uint8_t> datos) {
    return Frame(1, direccion, static_cast<uint16_t>(datos.size()), datos);
}

// The fields of a reply as it arrived.
struct Reply {
    uint16_t comando = 0;
    uint32_t direccion = 0;
    uint16_t cantidad = 0;
    std::vector<uint8_t> datos;
    bool checksumOk = false;
};

// Splits a whole reply frame of the length the host expects (10, or 10 + data bytes).
inline Reply ParseReply(std::span<const uint8_t> frame) {
    Reply r;
    if (frame.size() < 10) return r;
    r.comando = static_cast<uint16_t>(LE(frame, 0, 2));
    r.direccion = LE(frame, 2, 4);
    r.cantidad = static_cast<uint16_t>(LE(frame, 6, 2));
    r.datos.assign(frame.begin() + 8, frame.end() - 2);
    r.checksumOk = WireSum(frame.first(frame.size() - 2)) == LE(frame, frame.size() - 2, 2);
    return r;
}

}  // namespace Corvane::Lumera::Testing
