/// @file
/// A file's values as a CSV table: a header row, then one row per sample with its physical axis
/// first. Every float is printed so that it reads back to the same float.
///
/// The value columns carry the quantity's tag (Q: ACL, VEL, DES, ENV, COR, ...):
///
///   ESP  frequency_hz, value_Q
///   FDO  time_s, value_Q
///   ORB  time_s, channel1_Q, channel2_Q, trigger_time_s (the trigger times, as many rows as
///        there are)
///   TRD  time_s, then one column per curve named by its point and quantity ("CANAL 1 VEL")
///   VCT  time_s, valid (1 or 0), value1, value2, value3
///   ODM  number, code, value1, value2
///   LRM  analysis, table_index, kind, date, float_value, index, raw: one row per value of each
///        uploaded analysis. analysis is its 1-based place in the upload, table_index its
///        0-based place in the route's analysis table (empty when unknown), kind Esp or Fdo,
///        date ISO 8601 in UTC, float_value the record's as stored, index the value's 0-based
///        place in the analysis, raw the signed 24-bit value. Route values carry no scale.
///
/// A column shorter than the table leaves its cells empty.
#pragma once

#include <string>

#include "lumera/Export.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/route_table_index.h"

namespace Corvane::Lumera {

/// The CSV text of the file's values; false (with `why`) for a file that has no values (a route
/// file). `tableIndices`, for a route upload file, gives the table_index column.
LUMERA_API bool ExportCsv(const FileContents& contents, std::string& csv, std::string& why,
               const TableIndices* tableIndices = nullptr);

}  // namespace Corvane::Lumera
