/// @file
/// Where each analysis of a route upload file sits in its route's analysis table. The upload
/// file keeps only the analyses whose values were uploaded, so the position is not in it; the
/// route file that was sent to the instrument holds the whole table. When the instrument measures
/// an analysis it fills in the record's count, date, float value and data offset; the kind and the
/// route's own (opaque) bytes stay as the route file gave them. So an uploaded record is matched
/// to the first record after the previous match with the same kind and opaque bytes (the upload
/// keeps table order). Two records alike in all of those cannot be told apart.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lumera/Export.h"
#include "lumera/files/route_file_reader.h"

namespace Corvane::Lumera {

/// One per uploaded analysis: its 0-based index in the route file's analysis table, or nothing
/// when the route file holds no record that matches.
using TableIndices = std::vector<std::optional<std::size_t>>;

/// The table index of each analysis of `upload` in the analysis table of `route`.
LUMERA_API TableIndices MatchTableIndices(const RouteUploadData& upload, const RouteFileData& route);

/// The route file beside an upload file whose name ends in ".lrm" (any case): the same name
/// ending in ".lrf" or ".LRF"; empty when there is no such regular file (a link is not taken).
LUMERA_API std::string RouteFileBeside(const std::string& uploadPath);

}  // namespace Corvane::Lumera
