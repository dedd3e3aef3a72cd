/// @file
/// Reading ODM test files: file header, one test record, its measurement records and the 64-bit
/// trailer, which must match the weighted word sum of everything before it (odm_trailer.h). A
/// complete file of N measurements is exactly 84 + 13 x N bytes; the reader takes N from the test
/// record and holds the file's length to it before it allocates anything. Errors, by offset:
///
///   - 0: not an ODM file (magic), or too short to hold the header and the test record;
///   - the test record's count (offset 72): negative;
///   - the end of the file: cut short, with the length N measurements need;
///   - 84 + 13 x N: bytes after the trailer;
///   - the trailer (76 + 13 x N): the file was altered after it was written;
///   - version (4) and test count (8), checked once the trailer holds: not 100, not 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/file_date.h"
#include "lumera/files/reader_result.h"

namespace Corvane::Lumera {

/// One measurement of the test.
struct OdmMeasurement {
    int32_t number = 0;  ///< the measurement's 1-based number
    uint8_t code = 0;    ///< the instrument's 0-based code plus one
    float value1 = 0;    ///< the first value measured
    float value2 = 0;    ///< the second value measured
};

/// An ODM test file read whole.
struct OdmData {
    std::string title;                         ///< the test's title, "Ensayo #3", as UTF-8
    FileDate date;                             ///< when the test was made, UTC
    int32_t speed = 0;                         ///< the machine's speed, whole rpm
    std::vector<OdmMeasurement> measurements;  ///< the measurements, in file order
    uint64_t trailer = 0;                      ///< as stored, and matching the contents
};

/// Parses the bytes of a whole ODM file, trailer checked.
LUMERA_API ReadResult<OdmData> ParseOdm(const uint8_t* data, std::size_t size);
/// Reads and parses the file at `path` (errors name the path).
LUMERA_API ReadResult<OdmData> ReadOdm(const std::string& path);

}  // namespace Corvane::Lumera
