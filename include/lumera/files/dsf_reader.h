/// @file
/// Reading DSF data files: the file header, then tagged blocks walked by their `length`, in the
/// order each kind prescribes, the FCH date block last and nothing after it. The reader trusts no
/// count or length from the file: every length is checked against the bytes that remain before
/// anything is allocated, and every count must agree with the length of its block. A file that
/// fails any check gives a ReadError at the offset of the fault:
///
///   - the file header (offset 0): magic "DSF", version 100, a known kind;
///   - a block header that is cut short, carries another tag than the kind's order wants, or has
///     a negative length or one that runs past the end of the file (offset of the block header);
///   - a block whose length disagrees with its fixed size or with the counts in its header;
///   - the file ending before its FCH block (offset: the end of the file, where the next block
///     was due) or going on after it.
///
/// Block order by kind (P points and C curves in a trend file):
///   ESP  MED (spectrum header + values), PNT, FCH
///   FDO  MED (waveform header + values), PNT, FCH
///   ORB  MED (orbit header + channel 1, channel 2, trigger times), APY, FCH
///   TRD  MED (trend header), PNT x P, CRV x C, FCH
///   VCT  MED (vector header + samples), PNT, FCH
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/file_date.h"
#include "lumera/files/reader_result.h"

namespace Corvane::Lumera {

/// The five kinds of DSF file: ESP, FDO, ORB, TRD and VCT.
enum class DsfKind { Spectrum, Waveform, Orbit, Trend, Vector };

/// "ESP", "FDO", "ORB", "TRD", "VCT".
LUMERA_API const char* DsfKindTag(DsfKind kind);

/// One block as it lies in the file.
struct DsfBlock {
    std::string tag;      ///< "MED", "PNT", "APY", "CRV" or "FCH"
    uint64_t offset = 0;  ///< of its 8-byte block header
    uint32_t length = 0;  ///< payload bytes after the block header
};

/// A measurement point (a PNT block).
struct DsfPoint {
    std::string name;     ///< its name, as UTF-8 (file_text.h); "" when the file holds none
    uint16_t number = 0;  ///< its number
    char direction = 0;   ///< 'H', 'V', 'A', or 0 when the point has none
};

/// ESP: a spectrum. Value i lies at frequency i x span / (N - 1).
struct DsfSpectrum {
    int8_t variable = 0;        ///< the quantity's code (see DsfVariableName)
    float span = 0;             ///< the highest frequency, in Hz
    float factorC = 0;          ///< the instrument's scale factor of the values
    float speed = 0;            ///< the machine's speed, in rpm
    std::vector<float> values;  ///< the values, in the instrument's units of the variable
    DsfPoint point;             ///< the point measured
    /// The frequency of value @p i, in Hz.
    LUMERA_API float Frequency(std::size_t i) const;
};

/// FDO: a waveform. Value i was taken at i / sampleRate seconds.
struct DsfWaveform {
    int8_t variable = 0;        ///< the quantity's code (see DsfVariableName)
    float sampleRate = 0;       ///< samples per second
    float speed = 0;            ///< the machine's speed, in rpm
    std::vector<float> values;  ///< the values, in the instrument's units of the variable
    DsfPoint point;             ///< the point measured
    /// The time of value @p i, in seconds.
    LUMERA_API float Time(std::size_t i) const;
};

/// The point and the sensors of an orbit (its APY block).
struct DsfSensors {
    std::string name;                        ///< the point's name, as UTF-8
    uint16_t number = 0;                     ///< the point's number
    std::array<std::string, 3> sensorNames;  ///< the sensors' names, as UTF-8
    std::array<float, 3> sensorValues{};     ///< the sensors' values
};

/// ORB: an orbit, two channels sampled together. Record i lies at i / sampleRate seconds; the
/// trigger times are in seconds on the same axis.
struct DsfOrbit {
    int8_t variable = 0;          ///< the quantity's code (see DsfVariableName)
    float sampleRate = 0;         ///< samples per second
    uint16_t syncSampling = 0;    ///< non-zero when sampled in step with the shaft
    float speed = 0;              ///< the machine's speed, in rpm
    std::vector<float> channel1;  ///< channel 1's values
    std::vector<float> channel2;  ///< channel 2's values
    std::vector<float> triggerTimes;  ///< the trigger times, in seconds
    DsfSensors sensors;               ///< the sensors of both channels
    /// The time of value @p i, in seconds.
    LUMERA_API float Time(std::size_t i) const;
};

/// One trend curve: value r at r x interval seconds from the start of the recording.
struct DsfCurve {
    uint16_t point = 0;         ///< 0-based position of its point in DsfTrend::points
    int8_t variable = 0;        ///< the quantity's code (see DsfVariableName)
    float interval = 0;         ///< seconds between values
    std::vector<float> values;  ///< the values, in the instrument's units of the variable
    /// The time of value @p r, in seconds.
    LUMERA_API float Time(std::size_t r) const;
};

/// TRD: the register recording's curves. Each curve's point is a valid index in points.
struct DsfTrend {
    std::vector<DsfPoint> points;  ///< the points, in file order
    std::vector<DsfCurve> curves;  ///< the curves, in file order
    /// "CANAL 1 VEL", "CANAL 2 VECTOR1": the curve's point name and quantity; "TRIGGER" for the
    /// trigger curve of the TRIGGER point; "point 3 VEL" when the point has no name.
    LUMERA_API std::string CurveName(std::size_t c) const;
};

/// One sample of a vector file.
struct DsfVectorSample {
    bool valid = false;  ///< whether the sample holds a measurement
    float value1 = 0;    ///< the first value of the sample
    float value2 = 0;    ///< the second value of the sample
    float value3 = 0;    ///< the third value of the sample
};

/// VCT: the vector (Bode) samples of one channel, sample r at r x interval seconds.
struct DsfVector {
    int8_t variable = 0;                   ///< the quantity's code: 3
    float interval = 0;                    ///< seconds between samples
    uint16_t flag = 0;                     ///< the file's flag word: 1
    std::vector<DsfVectorSample> samples;  ///< the samples, valid or not
    DsfPoint point;                        ///< the point measured
    /// The time of value @p r, in seconds.
    LUMERA_API float Time(std::size_t r) const;
};

/// A DSF file read whole.
struct DsfData {
    DsfKind kind = DsfKind::Spectrum;  ///< from the header's kind; tells which member content holds
    int32_t index = 0;                 ///< an analysis file's 1-based analysis number; otherwise 0
    std::vector<DsfBlock> blocks;  ///< every block, in file order
    FileDate date;                 ///< when it was measured (a trend: its start), UTC
    /// The data of the file's kind.
    std::variant<DsfSpectrum, DsfWaveform, DsfOrbit, DsfTrend, DsfVector> content;
};

/// Parses the bytes of a whole DSF file.
LUMERA_API ReadResult<DsfData> ParseDsf(const uint8_t* data, std::size_t size);
/// Reads and parses the file at `path` (errors name the path).
LUMERA_API ReadResult<DsfData> ReadDsf(const std::string& path);

/// The quantity of a DSF variable code: "ACL" 1, "VEL" 2, "DES" 3, "ENV" 4, "COR" 6, "TRIGGER"
/// 11, "VECTOR1" 12, "VECTOR2" 13; "VAR<n>" for any other code.
LUMERA_API std::string DsfVariableName(int8_t variable);

}  // namespace Corvane::Lumera

