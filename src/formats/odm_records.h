/// @file
/// The records of an ODM test file: a file header, one test record, the test's measurement
/// records and a 64-bit trailer (odm_trailer.h). Packed, little-endian, built from zero bytes.
/// One definition shared by the writer, the readers and the tests.
#pragma once

#include <cstdint>


static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file records assume a little-endian host");

namespace Corvane::Lumera {

inline constexpr int32_t kOdmVersion = 100;  ///< the version every ODM file carries

/// The trailer is the weighted word sum of the file's bytes exclusive-or this mask. Every ODM
/// file the system writes, and every program that checks one, uses this one value.
inline constexpr uint64_t kOdmTrailerMask = 0x4C6D'4F64'6D5A'A5C3;

#pragma pack(push, 1)

/// The file header.
struct strOdmFileHdr {
    char magic[4];      ///< "ODM"
    int32_t version;    ///< 100
    int32_t testCount;  ///< 1
};
static_assert(sizeof(strOdmFileHdr) == 12);

/// The test: its title, date and speed.
struct strOdmFileEny {
    char title[32];  ///< "Ensayo #n"
    int32_t year;  ///< full year
    int32_t month;   ///< 1 to 12
    int32_t day;     ///< 1 to 31
    int32_t hour;  ///< 0 to 23
    int32_t minute;  ///< 0 to 59
    int32_t second;  ///< 0 to 59
    int32_t speed;   ///< whole rpm
    int32_t count;   ///< measurement records that follow
};
static_assert(sizeof(strOdmFileEny) == 64);

/// One measurement of the test.
struct strOdmFileMed {
    int32_t number;  ///< the measurement's 1-based number
    uint8_t code;    ///< the instrument's 0-based code plus one
    float value1;  ///< the first value measured
    float value2;  ///< the second value measured
};
static_assert(sizeof(strOdmFileMed) == 13);

#pragma pack(pop)

/// Bytes of a complete file of n measurements: header, test record, records and trailer.
inline constexpr uint64_t OdmFileSize(uint64_t n) { return 12 + 64 + 13 * n + 8; }

}  // namespace Corvane::Lumera
