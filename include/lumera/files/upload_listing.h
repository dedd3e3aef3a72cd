/// @file
/// The files of an upload folder that the folder export and the report cover: every DSF, ODM and route upload (.lrm)
/// file (by its name's ending, in any case) in the folder and its machine and point folders, in reading
/// order: folders before files, names compared with their numbers as numbers (M2 before M10,
/// Ensayo#2 before Ensayo#10).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "lumera/Export.h"

namespace Corvane::Lumera {

/// The files of an upload folder.
struct UploadListing {
    std::vector<std::string> files;     ///< paths under the folder, '/' between folders
    std::vector<std::string> problems;  ///< folders that could not be listed, and why: one line each
    std::vector<std::string> unlisted;  ///< the paths of those folders
};

/// Every regular file below `folder` (a link to a file counts as the file; a link to a folder is
/// not followed), in byte order of the paths; each folder that cannot be listed is a problem,
/// and the others are still listed.
LUMERA_API UploadListing ListFolderTree(const std::filesystem::path& folder);

/// Lists the upload folder `folder`: the files of ListFolderTree that are upload files, in the
/// listing's order. A folder that cannot be listed is a problem, never passed over.
LUMERA_API UploadListing ListUploadFolder(const std::filesystem::path& folder);

/// Whether relative path a comes before b in the listing's order.
LUMERA_API bool UploadOrderLess(const std::string& a, const std::string& b);

}  // namespace Corvane::Lumera
