// Route files and route upload files built byte by byte, independently of the library's
// records, for the reader and lmr tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/bytes.h"

namespace Corvane::Lumera::Testing {

// A record of `size` bytes, each byte distinct from its neighbours' and from other records'.
inline Bytes OpaqueBytes(std::size_t size, uint32_t seed) {
    Bytes b;
    for (std::size_t i = 0; i < size; ++i) b.u8(seed * 31 + static_cast<uint32_t>(i));
    return b;
}
inline Bytes PointBytes(uint32_t date, uint32_t seed) { return OpaqueBytes(68, seed).u32(date).append(OpaqueBytes(6, seed + 1)); }
inline Bytes AnalysisBytes(int16_t kind, uint16_t count, uint32_t date) {
    return Bytes()
        .u16(0xBEEF)
        .u16(static_cast<uint16_t>(kind))
        .u16(count)
        .zeros(6)
        .u32(date)
        .u16(0)
        .f32(0.5f)
        .u8(0x10).u8(0).u8(0).u8(0xFF);
}
// The route, machine and point tables: 2 routes, 1 machine, 3 points of which one is measured.
inline Bytes TablesBytes(const char* magic) {
    Bytes b;
    b.text(magic, 10);
    b.i32(2).append(OpaqueBytes(30, 1)).append(OpaqueBytes(30, 2));
    b.i32(1).append(OpaqueBytes(30, 3));
    b.i32(3).append(PointBytes(0, 4)).append(PointBytes(762'529'507, 5)).append(PointBytes(0, 6));
    return b;
}
inline constexpr std::size_t kPointCountAt = 10 + 4 + 60 + 4 + 30;  // 108

// A route upload file of those tables with two uploaded analyses (values -8388608, 8388607 and
// -2) and the counters 4, 5 and 2.
inline Bytes UploadBytes() {
    Bytes b = TablesBytes("ArchivoLRM");
    b.i32(2);
    b.append(AnalysisBytes(0, 2, 762'529'507)).i32(2).u8(0x80).u8(0).u8(0).u8(0x7F).u8(0xFF).u8(0xFF);
    b.append(AnalysisBytes(1, 1, 762'529'507)).i32(1).u8(0xFF).u8(0xFF).u8(0xFE);
    b.i32(4).i32(5).i32(2);
    return b;
}

}  // namespace Corvane::Lumera::Testing
