// `lmr export DIR --format F -o OUTDIR`: every DSF, ODM and route upload file under DIR (the
// files `lmr report` covers, in the same order) exported to OUTDIR, which mirrors DIR's tree:
// DIR/M3/P12/Esp7.DSF becomes OUTDIR/M3/P12/Esp7.DSF.csv (the ending of the format is added to
// the whole name, so no two inputs ever share an output). OUTDIR is created when missing (not
// its parents); the folders below it are made and opened without following any link, and each
// output is written whole or not at all (see checked_output.h).
//
// Every file that is not converted is listed on the standard error with the reason, and the
// standard output ends with one line of counts. A file that cannot be read, an output that
// cannot be written and a folder that cannot be listed are failures, and make the exit status
// 1; a file of a kind that the format cannot hold (a spectrum as WAV, a route upload as UFF) is
// listed as skipped but is no failure.
#pragma once

#include <string>

#include "export_formats.h"

namespace Corvane::Lumera::Tool {

// The exit status: 0 when every file was converted or skipped, 1 otherwise.
int ExportFolder(const std::string& folder, ExportFormat format, const std::string& outFolder);

}  // namespace Corvane::Lumera::Tool
