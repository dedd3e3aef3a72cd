/// @file
/// The records of a DSF data file: a file header, then blocks of a block header and `length`
/// payload bytes; the date block ends every complete file. Packed, little-endian, built from zero
/// bytes. One definition shared by the writers, the readers and the tests.
#pragma once

#include <cstdint>


static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the file records assume a little-endian host");

namespace Corvane::Lumera {

inline constexpr int16_t kDsfVersion = 100;  ///< the version every DSF file carries

/// Block tags.
inline constexpr char kDsfTagMed[] = "MED";  ///< the kind's measurement header and values
inline constexpr char kDsfTagPnt[] = "PNT";  ///< strDsfPntHdr
inline constexpr char kDsfTagApy[] = "APY";  ///< strDsfApyHdr (orbit files)
inline constexpr char kDsfTagCrv[] = "CRV";  ///< strDsfTrdCrvHdr and its values (trend files)
inline constexpr char kDsfTagFch[] = "FCH";  ///< strDsfFecha, always the last block

/// Variable codes of the trend curves beyond the quantity codes, and of the vector file.
inline constexpr int8_t kDsfVarTrigger = 11;
inline constexpr int8_t kDsfVarVector1 = 12;  ///< channel 1 of the vector
inline constexpr int8_t kDsfVarVector2 = 13;  ///< channel 2 of the vector
inline constexpr int8_t kDsfVarVectorFile = 3;  ///< the variable of a vector file's MED header

#pragma pack(push, 1)

/// The file header, the first 14 bytes.
struct strDsfFileHdr {
    char magic[4];   ///< "DSF"
    int16_t version; ///< 100
    char kind[4];    ///< "ESP", "FDO", "ORB", "TRD" or "VCT"
    int32_t index;   ///< analysis files: the analysis's 1-based number; otherwise 0
};
static_assert(sizeof(strDsfFileHdr) == 14);

/// The header of every block.
struct strDsfBlockHdr {
    char tag[4];  ///< kDsfTagMed, kDsfTagPnt, kDsfTagApy, kDsfTagCrv or kDsfTagFch
    int32_t length;  ///< payload bytes after this header
};
static_assert(sizeof(strDsfBlockHdr) == 8);

/// A measurement point.
struct strDsfPntHdr {
    char name[50];  ///< the name, 8-bit text, NUL-padded
    uint16_t number;  ///< the point's number
    char direction;  ///< 'H', 'V', 'A' or 0
};
static_assert(sizeof(strDsfPntHdr) == 53);

/// A UTC date and time.
struct strDsfFecha {
    uint16_t second;  ///< 0 to 59
    uint16_t minute;  ///< 0 to 59
    uint16_t hour;  ///< 0 to 23
    uint16_t day;    ///< 1 to 31
    uint16_t month;  ///< 1 to 12
    uint16_t year;   ///< full year
};
static_assert(sizeof(strDsfFecha) == 12);

/// Spectrum: followed in its MED block by `count` floats.
struct strDsfEspMedHdr {
    int8_t variable;  ///< the quantity's code (see DsfVariableName)
    uint8_t reserved[60];  ///< zero
    float span;  ///< the highest frequency, in Hz
    float factorC;  ///< the instrument's scale factor of the values
    float speed;  ///< the machine's speed, in rpm
    int32_t count;  ///< values that follow
};
static_assert(sizeof(strDsfEspMedHdr) == 77);

/// Waveform: followed in its MED block by `count` floats.
struct strDsfFdoMedHdr {
    int8_t variable;  ///< the quantity's code (see DsfVariableName)
    uint8_t reserved[60];  ///< zero
    float sampleRate;  ///< samples per second
    float speed;  ///< the machine's speed, in rpm
    int32_t count;  ///< values that follow
    uint8_t reserved2[4];  ///< zero
};
static_assert(sizeof(strDsfFdoMedHdr) == 77);

/// Orbit: followed by count1 channel-1 floats, count2 channel-2 floats and triggerCount times.
struct strDsfOrbMedHdr {
    int8_t variable;  ///< the quantity's code (see DsfVariableName)
    uint8_t reserved[60];  ///< zero
    float sampleRate;  ///< samples per second
    uint16_t syncSampling;  ///< non-zero when sampled in step with the shaft
    float speed;  ///< the machine's speed, in rpm
    int32_t count1;  ///< channel-1 values that follow
    int32_t count2;  ///< channel-2 values that follow
    int32_t triggerCount;  ///< trigger times that follow
};
static_assert(sizeof(strDsfOrbMedHdr) == 83);

/// The sensors of an orbit file.
struct strDsfApyHdr {
    char name[50];  ///< the name, 8-bit text, NUL-padded
    uint16_t number;  ///< the point's number
    char sensorName[3][50];  ///< the sensors' names, 8-bit text, NUL-padded
    float sensorValue[3];  ///< the sensors' values
};
static_assert(sizeof(strDsfApyHdr) == 214);

/// Trend: the whole MED payload.
struct strDsfTrdMedHdr {
    uint16_t pointCount;  ///< PNT blocks that follow
    uint16_t curveCount;  ///< CRV blocks that follow
};
static_assert(sizeof(strDsfTrdMedHdr) == 4);

/// One trend curve: followed in its CRV block by `count` floats.
struct strDsfTrdCrvHdr {
    uint16_t point;  ///< 0-based position among the file's PNT blocks
    int8_t variable;  ///< the quantity's code (see DsfVariableName)
    uint8_t reserved[60];  ///< zero
    float interval;  ///< seconds between values
    int32_t count;  ///< values that follow
};
static_assert(sizeof(strDsfTrdCrvHdr) == 71);

/// Vector file: followed in its MED block by `count` strDsfVctData.
struct strDsfVctMedHdr {
    int8_t variable;  ///< 3
    uint8_t reserved[60];  ///< zero
    float interval;  ///< seconds between samples
    uint16_t flag;    ///< 1
    int32_t count;  ///< values that follow
};
static_assert(sizeof(strDsfVctMedHdr) == 71);

/// One sample of a vector file.
struct strDsfVctData {
    uint8_t valid;  ///< 0xFF when the values are valid, else 0
    float value1;  ///< the first value of the sample
    float value2;  ///< the second value of the sample
    float value3;  ///< the third value of the sample
};
static_assert(sizeof(strDsfVctData) == 13);

#pragma pack(pop)

inline constexpr uint8_t kDsfVctValid = 0xFF;  ///< strDsfVctData::valid of a valid sample

}  // namespace Corvane::Lumera
