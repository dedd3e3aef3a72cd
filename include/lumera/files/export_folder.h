/// @file
/// A folder export: every DSF, ODM and route upload file under DIR (the files of
/// lumera/files/upload_listing.h, in the same order) exported to OUTDIR, which mirrors DIR's tree:
/// DIR/M3/P12/Esp7.DSF becomes OUTDIR/M3/P12/Esp7.DSF.csv (the ending of the format is added to
/// the whole name, so no two inputs ever share an output). OUTDIR is created when missing (not
/// its parents); the folders below it are made and opened without following any link, and each
/// output is written whole or not at all (lumera/files/output_file.h).
///
/// Every file that is not converted gets a note with the reason. A file that cannot be read, an
/// output that cannot be written and a folder that cannot be listed are failures; a file of a
/// kind that the format cannot hold (a spectrum as WAV, a route upload as UFF) is a note of a
/// skipped file but no failure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/export_formats.h"

namespace Corvane::Lumera {

/// What a folder export did.
struct FolderExport {
    std::string error;               ///< why the output folder could not be opened; then nothing was done
    std::size_t written = 0;         ///< files converted and written
    std::size_t skipped = 0;         ///< files of a kind the format cannot hold
    std::size_t failed = 0;          ///< files or folders that could not be read, converted or written
    std::vector<std::string> notes;  ///< one line per file not converted and per warning, in order

    /// Whether every file was converted or skipped.
    bool Ok() const { return error.empty() && failed == 0; }
};

/// Exports every file of `folder` in `format` into `outFolder`.
LUMERA_API FolderExport ExportFolder(const std::string& folder, ExportFormat format, const std::string& outFolder);

}  // namespace Corvane::Lumera
