// The formats `lmr export` writes, and the one call that turns a file's contents into the bytes
// of each.
#pragma once

#include <string>

#include "lumera/files/any_file_reader.h"
#include "route_table_index.h"

namespace Corvane::Lumera::Tool {

enum class ExportFormat { Csv, Uff, Uff58b, Wav };

// ".csv", ".unv", ".unv", ".wav": the ending a folder export gives each output.
const char* FormatEnding(ExportFormat format);
bool IsBinary(ExportFormat format);

// The bytes of `contents` in `format`; false with `why` when the file has nothing that format
// can hold (a route file; a spectrum as WAV). `name` is the file's name, which UFF and WAV
// carry; `tableIndices` as for ExportCsv.
bool ExportFile(const FileContents& contents, ExportFormat format, const std::string& name,
                const TableIndices* tableIndices, std::string& bytes, std::string& why);

enum class ExportOutcome {
    Done,        // `bytes` hold the file in the format
    Unreadable,  // the file (or the route file named) could not be read: `why`
    NoForm,      // the file was read but the format cannot hold it: `why`
};

// Reads the file at `path` and exports it. A route upload's table_index column comes from the
// route file `route` when one is named (which must then be the upload's), else from the route
// file beside the upload, if any; `warning` says when that one does not match the upload.
ExportOutcome ExportPath(const std::string& path, const std::string& route, ExportFormat format, std::string& bytes,
                         std::string& why, std::string& warning);

}  // namespace Corvane::Lumera::Tool
