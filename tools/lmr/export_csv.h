// A file's values as a CSV table: a header row, then one row per sample with its physical axis
// first. Every float is printed so that it reads back to the same float.
//
//   ESP  frequency, value
//   FDO  time_s, value
//   ORB  time_s, channel1, channel2, trigger_time_s (the trigger times, as many rows as there are)
//   TRD  time_s, then one column per curve named by its point and quantity ("CANAL 1 VEL")
//   VCT  time_s, valid (1 or 0), value1, value2, value3
//   ODM  number, code, value1, value2
//
// A column shorter than the table leaves its cells empty.
#pragma once

#include <string>

#include "files/any_file_reader.h"

namespace Corvane::Lumera::Tool {

// The CSV text of the file's values; false (with `why`) for a file that has no table of values
// (a route or route upload file).
bool ExportCsv(const FileContents& contents, std::string& csv, std::string& why);

}  // namespace Corvane::Lumera::Tool
