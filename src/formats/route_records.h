/// @file
/// The route records as they lie in the instrument, in route files and in route upload files:
/// packed and little-endian, one definition shared by the library, the simulator and the tests.
/// Only the named fields mean anything to the host; every other byte is carried unchanged.
#pragma once

#include <cstddef>
#include <cstdint>


static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the route records assume a little-endian host");

namespace Corvane::Lumera {

#pragma pack(push, 1)

/// The route header, 40 bytes at address 20: the lengths of the four tables and of the usable
/// measurement data area, in bytes.
struct strHeader {
    uint8_t opaque[20];  ///< bytes the host passes through unread
    uint32_t routeTableSize;  ///< bytes of the route table
    uint32_t machineTableSize;  ///< bytes of the machine table
    uint32_t pointTableSize;  ///< bytes of the point table
    uint32_t analysisTableSize;  ///< bytes of the analysis table
    uint32_t dataAreaSize;  ///< bytes of the measurement data area
};
static_assert(sizeof(strHeader) == 40);

/// A record of the route table.
struct strRegistroRuta {
    uint8_t opaque0[27];  ///< bytes the host passes through unread
    uint8_t cleared;  ///< 0 in every record the host downloads or uploads
    uint8_t opaque28[2];  ///< bytes the host passes through unread
};
static_assert(sizeof(strRegistroRuta) == 30);

/// A record of the machine table.
struct strRegistroMaquina {
    uint8_t opaque0[21];  ///< bytes the host passes through unread
    uint8_t cleared;  ///< 0 in every record the host downloads or uploads
    uint8_t opaque22[8];  ///< bytes the host passes through unread
};
static_assert(sizeof(strRegistroMaquina) == 30);

/// A record of the point table.
struct strRegistroPunto {
    uint8_t opaque0[19];  ///< bytes the host passes through unread
    uint8_t cleared;  ///< 0 in every record the host downloads or uploads
    uint8_t opaque20[48];  ///< bytes the host passes through unread
    uint32_t date;  ///< instrument seconds; 0: not measured
    uint8_t opaque72[6];  ///< bytes the host passes through unread
};
static_assert(sizeof(strRegistroPunto) == 78);

/// A record of the analysis table.
struct strRegistroAnalisis {
    uint8_t opaque0[2];  ///< bytes the host passes through unread
    int16_t kind;     ///< kAnlKindEsp, kAnlKindFdo; anything else is neither
    uint16_t count;   ///< number of 3-byte values
    uint8_t opaque6[6];  ///< bytes the host passes through unread
    uint32_t date;    ///< instrument seconds; 0: not measured
    uint8_t opaque16[2];  ///< bytes the host passes through unread
    float floatValue;      ///< must be finite for the values to be uploaded
    uint8_t dataOffset[3];  ///< little-endian offset of the first value in the measurement area
    uint8_t ignored;        ///< never part of the offset
};
static_assert(sizeof(strRegistroAnalisis) == 26);

#pragma pack(pop)

inline constexpr int16_t kAnlKindEsp = 0;  ///< strRegistroAnalisis::kind of a spectrum
inline constexpr int16_t kAnlKindFdo = 1;  ///< strRegistroAnalisis::kind of a waveform

/// Record lengths, and the byte each download and upload sets to 0 in its record.
inline constexpr uint32_t kRouteRecordSize = sizeof(strRegistroRuta);
/// Bytes of a machine record.
inline constexpr uint32_t kMachineRecordSize = sizeof(strRegistroMaquina);
inline constexpr uint32_t kPointRecordSize = sizeof(strRegistroPunto);  ///< bytes of a point record
/// Bytes of an analysis record.
inline constexpr uint32_t kAnalysisRecordSize = sizeof(strRegistroAnalisis);
inline constexpr uint32_t kRouteClearedByte = 27;  ///< offset of strRegistroRuta::cleared
inline constexpr uint32_t kMachineClearedByte = 21;  ///< offset of strRegistroMaquina::cleared
inline constexpr uint32_t kPointClearedByte = 19;  ///< offset of strRegistroPunto::cleared
static_assert(offsetof(strRegistroRuta, cleared) == kRouteClearedByte);
static_assert(offsetof(strRegistroMaquina, cleared) == kMachineClearedByte);
static_assert(offsetof(strRegistroPunto, cleared) == kPointClearedByte);
static_assert(offsetof(strRegistroPunto, date) == 68);
static_assert(offsetof(strRegistroAnalisis, kind) == 2);
static_assert(offsetof(strRegistroAnalisis, count) == 4);
static_assert(offsetof(strRegistroAnalisis, date) == 12);
static_assert(offsetof(strRegistroAnalisis, floatValue) == 18);
static_assert(offsetof(strRegistroAnalisis, dataOffset) == 22);

/// One value of an analysis: a 3-byte big-endian two's-complement integer.
inline constexpr uint32_t kValueSize = 3;

/// A route area's byte offsets are 24 bits wide: no table, and no run of values, reaches past
/// this many bytes.
inline constexpr uint32_t kRouteAreaSize = 0x01000000;

/// The low 24 bits of bytes 22 to 25, read as one little-endian word.
inline uint32_t DataOffset(const strRegistroAnalisis& ra) {
    return uint32_t{ra.dataOffset[0]} | uint32_t{ra.dataOffset[1]} << 8 | uint32_t{ra.dataOffset[2]} << 16;
}

/// Sets the 24-bit offset; bits 24 to 31 are dropped, byte 25 is left alone.
inline void SetDataOffset(strRegistroAnalisis& ra, uint32_t offset) {
    ra.dataOffset[0] = static_cast<uint8_t>(offset);
    ra.dataOffset[1] = static_cast<uint8_t>(offset >> 8);
    ra.dataOffset[2] = static_cast<uint8_t>(offset >> 16);
}

}  // namespace Corvane::Lumera
