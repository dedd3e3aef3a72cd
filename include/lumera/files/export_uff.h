/// @file
/// A file's values as Universal File Format dataset 58 ("function at nodal DOF"), the form in
/// which vibration and modal analysis programs exchange spectra and time records: ASCII, or the
/// binary form 58b. Each record is a -1 line, the "58" line, eleven fixed-width header lines and
/// the data, then a -1 line. The ordinates are written in double precision (data type 4), so
/// every float of the file reads back exactly: in ASCII as E20.12 (13 significant digits, four a
/// line), in 58b as little-endian IEEE 754 doubles right after the header lines. Every abscissa
/// is even (a start and a step; the files hold no uneven axis).
///
/// The records of each kind (function type in brackets):
///   ESP  the spectrum over frequency in Hz [12 spectrum]
///   FDO  the waveform over time in s [1 time response]
///   ORB  channel 1 and channel 2 over time [1], then the trigger times in s over the trigger
///        number from 1 [0 general]
///   TRD  each curve over time from the start of the recording [1]
///   VCT  value1, value2 and value3 over time, then the validity of each sample (1 or 0) [1]
///   ODM  the measurements' number, code, value1 and value2 over the measurement's place from 1
///        [0]
/// The quantity gives the ordinate's specific data type (ACL 12 acceleration, VEL 11 velocity,
/// DES 8 displacement, anything else 1 general) and its tag the ordinate's units label; the point
/// number and direction (H, V, A) give the response node and direction (1, 2, 3; 0 for none); ID
/// line 1 describes the record, ID line 2 names the file, ID line 3 holds the file's date
/// ("29-Feb-24 13:45:07", then the full date and UTC), ID line 4 the speed or the sample rate.
#pragma once

#include <string>

#include "lumera/Export.h"
#include "lumera/files/any_file_reader.h"

namespace Corvane::Lumera {

/// The dataset 58 records of a DSF or ODM file; false with `why` for a route or route upload
/// file. `name` is the file's name, for ID line 2.
LUMERA_API bool ExportUff(const FileContents& contents, const std::string& name, bool binary, std::string& bytes,
               std::string& why);

}  // namespace Corvane::Lumera
