/// @file
/// The formats a file is exported to, and the one call that turns a file's contents into the bytes
/// of each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lumera/Export.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/route_table_index.h"

namespace Corvane::Lumera {

/// The export formats: lumera/files/export_csv.h, export_uff.h and export_wav.h say what each
/// holds.
enum class ExportFormat {
    Csv,     ///< CSV with a header row
    Uff,     ///< UFF dataset 58, ASCII
    Uff58b,  ///< UFF dataset 58b, binary
    Wav,     ///< WAV of 32-bit float samples (a waveform or an orbit), the values as stored
    Wav16,   ///< WAV of 16-bit samples scaled to full scale, for listening (the gain in its INFO)
};

/// "csv", "uff", "uff58b", "wav", "wav16": the format's name, as `lmr export --format` takes it.
LUMERA_API const char* ExportFormatName(ExportFormat format);
/// The format of a name ExportFormatName gives, in any case; nothing for another name.
LUMERA_API std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

/// ".csv", ".unv", ".unv", ".wav", ".wav": the ending a folder export gives each output.
LUMERA_API const char* FormatEnding(ExportFormat format);
/// Whether the format's bytes are binary (not for a terminal).
LUMERA_API bool IsBinaryFormat(ExportFormat format);

/// The bytes of `contents` in `format`; false with `why` when the file has nothing that format
/// can hold (a route file; a spectrum as WAV). `name` is the file's name, which UFF and WAV
/// carry; `tableIndices` as for ExportCsv.
LUMERA_API bool ExportFile(const FileContents& contents, ExportFormat format, const std::string& name,
                const TableIndices* tableIndices, std::string& bytes, std::string& why);

/// How ExportPath ended.
enum class ExportOutcome {
    Done,        ///< `bytes` hold the file in the format
    Unreadable,  ///< the file (or the route file named) could not be read: `why`
    NoForm,      ///< the file was read but the format cannot hold it: `why`
    NotWritten,  ///< the output could not be written: `why` (ExportToFile only)
};

/// Reads the file at `path` and exports it. A route upload's table_index column comes from the
/// route file `route` when one is named (which must then be the upload's), else from the route
/// file beside the upload, if any; `warning` says when that one does not match the upload.
LUMERA_API ExportOutcome ExportPath(const std::string& path, const std::string& route, ExportFormat format, std::string& bytes,
                         std::string& why, std::string& warning);

/// ExportPath, then the bytes written as the file `out`, whole or not at all
/// (lumera/files/output_file.h): Done when the file is in place. This is what `lmr export FILE
/// -o OUT` does, so both give the same bytes.
LUMERA_API ExportOutcome ExportToFile(const std::string& path, const std::string& route, ExportFormat format,
                                      const std::string& out, std::string& why, std::string& warning);

}  // namespace Corvane::Lumera
