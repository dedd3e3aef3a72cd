/// @file
/// The check of files, and of every file in folders and their subfolders, for completeness and
/// integrity (DSF block lengths and the FCH block last, ODM length and trailer, route and route
/// upload layout). One finding per file:
///
///     OK   path
///     BAD  path: offset N: reason
///     SKIP path (not a DSF, ODM, route or route upload file)
///
/// A folder of recorder-upload files must hold the upload manifest the upload writes last
/// (upload.json, lumera/files/upload_manifest.h), in it or in a folder above them: a folder of
/// DSF or ODM files without one is an incomplete upload (BAD), and so is one whose manifest
/// records an upload that did not end whole, or lists a file that is missing or differs in size
/// or SHA-256. A DSF or ODM file is vouched for only by the nearest manifest over it (its
/// folder's, else the closest folder's above, also above the folder checked), which must list
/// it: one it does not list is BAD, not part of that upload. A folder inside an upload (a
/// machine folder) is checked against the files of the upload's manifest that lie in it.
/// VerifyOptions::manifest false checks the files only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// What the check found of one file (or folder, or manifest).
enum class VerifyStatus {
    Ok,    ///< whole and as its manifest lists it
    Bad,   ///< cut short, altered, unreadable, or part of an incomplete upload
    Skip,  ///< not a file the check knows
};

/// One finding.
struct VerifyFinding {
    VerifyStatus status = VerifyStatus::Ok;  ///< what was found
    std::string path;                        ///< the file, folder or manifest
    std::string line;  ///< the finding as one line ("BAD  path: offset 12: reason"), not escaped
};

/// How the check goes.
struct VerifyOptions {
    bool manifest = true;  ///< whether a folder of DSF or ODM files needs its upload manifest
};

/// The findings counted.
struct VerifyTally {
    int ok = 0;       ///< findings OK
    int bad = 0;      ///< findings BAD
    int skipped = 0;  ///< findings SKIP

    /// Whether nothing was bad.
    bool Ok() const { return bad == 0; }
};

/// Receives each finding as it is made, on the calling thread.
using VerifySink = std::function<void(const VerifyFinding&)>;

/// Checks each path: a file, or a folder with everything below it (a path that does not exist is
/// BAD). Every finding goes to `sink` (which may be empty).
LUMERA_API VerifyTally VerifyPaths(const std::vector<std::string>& paths, const VerifyOptions& options,
                                   const VerifySink& sink);

}  // namespace Corvane::Lumera
