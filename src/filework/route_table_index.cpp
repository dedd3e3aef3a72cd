/*
 * Ties the analyses of an upload to their places in a route file's table, and finds a route file
 * on disk from the upload's path. MatchTableIndices goes forwards through both lists and lets
 * SameAnalysis decide on each pair.
 */
#include "lumera/files/route_table_index.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <filesystem>

#include "formats/route_records.h"

namespace Corvane::Lumera {

namespace {

// The same kind and the same bytes of the route's own (opaque) fields; the fields the
// instrument may fill in when it measures (count, date, floatValue, dataOffset and the byte
// after it) are not compared.
bool SameAnalysis(const AnalysisRecord& a, const AnalysisRecord& b) {
    // Offsets and sizes come from the record struct, so raw must hold the record's bytes in that
    // same layout.
    const auto same = [&a, &b](std::size_t offset, std::size_t size) {
        return std::memcmp(a.raw.data() + offset, b.raw.data() + offset, size) == 0;
    };
    return a.kind == b.kind &&
           same(offsetof(strRegistroAnalisis, opaque0), sizeof strRegistroAnalisis::opaque0) &&
           same(offsetof(strRegistroAnalisis, opaque6), sizeof strRegistroAnalisis::opaque6) &&
           same(offsetof(strRegistroAnalisis, opaque16), sizeof strRegistroAnalisis::opaque16);
}

}  // namespace

TableIndices MatchTableIndices(const RouteUploadData& upload, const RouteFileData& route) {
    TableIndices indices;
    indices.reserve(upload.analyses.size());
    // Matches only move forwards, which relies on the upload keeping the route's order. It also
    // pairs equal records one by one: a route A, A, B and an upload A, B give 0 and 2.
    std::size_t next = 0;
    for (const RouteUploadAnalysis& a : upload.analyses) {
        std::optional<std::size_t> found;
        for (std::size_t t = next; t < route.analyses.size(); ++t) {
            if (SameAnalysis(a.record, route.analyses[t])) {
                found = t;
                next = t + 1;
                break;
            }
        }
        // A miss adds an empty entry, so the result stays parallel to the upload's analyses. It
        // leaves next alone, so later analyses can still match.
        indices.push_back(found);
    }
    return indices;
}

std::string RouteFileBeside(const std::string& uploadPath) {
    // The length test keeps the subtraction from wrapping. For "R1.LRM" dot is 2 and the stem is
    // "R1.", with its dot.
    const std::size_t dot = uploadPath.size() >= 4 ? uploadPath.size() - 4 : std::string::npos;
    if (dot == std::string::npos || uploadPath[dot] != '.') return {};
    const std::string stem = uploadPath.substr(0, dot + 1);
    std::string ending = uploadPath.substr(dot + 1);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending != "lrm") return {};
    for (const char* other : {"lrf", "LRF"}) {
        std::error_code error;
        const std::string candidate = stem + other;
        // symlink_status does not follow links, so a link of that name is passed over. With the
        // error argument a missing file gives false here and does not throw.
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(candidate, error))) return candidate;
    }
    return {};
}

}  // namespace Corvane::Lumera
