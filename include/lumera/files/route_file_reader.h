/// @file
/// Reading the two route files: the route file the host prepares for the route download (magic
/// "ArchivoLRF") and the route upload file the route upload writes (magic "ArchivoLRM"). Both
/// begin with the route, machine and point tables, each an int32 count and that many records;
/// the route file then holds the analysis table, the route upload file the analyses that were
/// uploaded, each with its values, and three closing counters. Neither file carries a size or a
/// checksum, so the reader holds every count to the bytes that remain before it allocates:
/// an error names the offset of the count (or field) that does not fit.
///
/// Route file: bytes after the analysis table are ignored, as the download ignores them.
/// Route upload file: each analysis's int32 value count must equal the record's `count`, and the
/// file ends right after the three counters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/reader_result.h"

namespace Corvane::Lumera {

/// AnalysisRecord::kind of a spectrum.
inline constexpr int16_t kAnalysisSpectrum = 0;
/// AnalysisRecord::kind of a waveform.
inline constexpr int16_t kAnalysisWaveform = 1;

/// A record of the route table: bytes the host carries unread.
struct RouteRecord {
    std::array<uint8_t, 30> raw{};  ///< the record's bytes, as stored
};

/// A record of the machine table: bytes the host carries unread.
struct MachineRecord {
    std::array<uint8_t, 30> raw{};  ///< the record's bytes, as stored
};

/// A record of the point table: its bytes, and the one field the host reads.
struct PointRecord {
    std::array<uint8_t, 78> raw{};  ///< the record's bytes, as stored
    uint32_t date = 0;  ///< when it was measured, in instrument seconds; 0: not measured
};

/// A record of the analysis table: its bytes, and the fields the host reads.
struct AnalysisRecord {
    std::array<uint8_t, 26> raw{};  ///< the record's bytes, as stored
    int16_t kind = 0;         ///< kAnalysisSpectrum, kAnalysisWaveform; anything else is neither
    uint16_t count = 0;       ///< the number of 3-byte values
    uint32_t date = 0;        ///< when it was measured, in instrument seconds; 0: not measured
    float floatValue = 0;     ///< must be finite for the values to be uploaded
    uint32_t dataOffset = 0;  ///< of the first value in the measurement area (24 bits)
};

/// The tables both files begin with, in file order. A reader fills each record's raw bytes and
/// its fields from the same bytes; RouteFileBytes (route_image.h) writes the fields over the
/// raw bytes, so a record built or changed through its fields is written as they say.
struct RouteTables {
    std::vector<RouteRecord> routes;      ///< the route table
    std::vector<MachineRecord> machines;  ///< the machine table
    std::vector<PointRecord> points;      ///< the point table

    /// Points whose `date` is not 0.
    LUMERA_API std::size_t MeasuredPoints() const;
};

/// A route file read whole: the tables the download sends.
struct RouteFileData {
    RouteTables tables;  ///< the route, machine and point tables
    std::vector<AnalysisRecord> analyses;  ///< the analysis table
    uint64_t trailingBytes = 0;  ///< after the analysis table, ignored
};

/// One analysis of a route upload file, with its measured values.
struct RouteUploadAnalysis {
    AnalysisRecord record;        ///< its record of the analysis table
    std::vector<int32_t> values;  ///< the file's 3-byte values, sign-extended
};

/// A route upload file read whole.
struct RouteUploadData {
    RouteTables tables;  ///< the route, machine and point tables
    std::vector<RouteUploadAnalysis> analyses;  ///< only those whose values were uploaded
    /// The closing counters, as the upload counted them.
    int32_t espNotUploaded = 0;     ///< m_EspNMed
    int32_t fdoNotUploaded = 0;     ///< m_FdoNMed
    int32_t pointsNotMeasured = 0;  ///< m_PntNMed
};

/// Parses the bytes of a whole route file.
LUMERA_API ReadResult<RouteFileData> ParseRouteFile(const uint8_t* data, std::size_t size);
/// Reads and parses the route file at @p path (errors name the path).
LUMERA_API ReadResult<RouteFileData> ReadRouteFile(const std::string& path);

/// Parses the bytes of a whole route upload file.
LUMERA_API ReadResult<RouteUploadData> ParseRouteUpload(const uint8_t* data, std::size_t size);
/// Reads and parses the route upload file at @p path (errors name the path).
LUMERA_API ReadResult<RouteUploadData> ReadRouteUpload(const std::string& path);

}  // namespace Corvane::Lumera
