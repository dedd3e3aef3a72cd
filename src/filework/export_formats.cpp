/*
 * Ties the formats to their names, file endings and exporters, and carries one file from disk to
 * its converted form. ExportPath reads the file, finds the table indices if it is a route upload,
 * and lets ExportFile call the exporter for the format. ExportToFile adds the writing of the
 * result. The outcome tells a file that could not be read from one that has no form in the chosen
 * format and from a result that could not be written.
 */
#include "lumera/files/export_formats.h"

#include "lumera/files/export_csv.h"
#include "lumera/files/export_uff.h"
#include "lumera/files/export_wav.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "lumera/files/output_file.h"

namespace Corvane::Lumera {

namespace {

// The table_index column of a route upload: from the route file named, or else from the one
// beside the upload file. Empty (no column values) when there is none; false when the route
// file named cannot be read or does not hold every uploaded analysis.
bool TableIndicesFor(const std::string& path, const std::string& namedRoute, const RouteUploadData& upload,
                     std::optional<TableIndices>& indices, std::string& why, std::string& warning) {
    // A named route file wins over the one beside the upload.
    const std::string route = namedRoute.empty() ? RouteFileBeside(path) : namedRoute;
    if (route.empty()) return true;
    auto contents = ReadFileOfKind(route, FileKind::RouteFile);
    if (!contents) {
        if (namedRoute.empty()) return true;  // a stranger beside the upload: no column values
        ReadError error = contents.error();
        error.file = route;
        why = error.Message();
        return false;
    }
    // std::get throws if the contents hold another type, so this relies on the kind asked for in
    // ReadFileOfKind.
    indices = MatchTableIndices(upload, std::get<RouteFileData>(contents.value()));
    std::size_t missing = 0;
    // An analysis without a match has an empty entry; with 12 analyses and 3 empty entries the
    // text below says "3 of 12".
    for (const auto& index : *indices) missing += index ? 0u : 1u;
    if (missing > 0) {
        const std::string what = route + ": " + std::to_string(missing) + " of " + std::to_string(indices->size()) +
                                 " uploaded analyses match no record of its analysis table: not the route of this upload?";
        // The caller vouched for a named route, so one gap is an error. A route merely found
        // beside the upload gives a warning, and the indices that did match are kept.
        if (!namedRoute.empty()) {
            why = what;
            return false;
        }
        warning = what + " (their table_index is left empty)";
    }
    return true;
}

}  // namespace

const char* ExportFormatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv: return "csv";
        case ExportFormat::Uff: return "uff";
        case ExportFormat::Uff58b: return "uff58b";
        case ExportFormat::Wav: return "wav";
        case ExportFormat::Wav16: return "wav16";
    }
    return "";
}

// Ignores the case of `name` only, so the names in ExportFormatName must be lower case. "WAV16"
// gives Wav16, and the length check keeps "wav" from matching it. A new format must be added to
// this list as well as to the switches.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Uff, ExportFormat::Uff58b, ExportFormat::Wav, ExportFormat::Wav16}) {
        const std::string_view known = ExportFormatName(format);
        bool same = known.size() == name.size();
        for (std::size_t i = 0; same && i < name.size(); ++i) {
            // std::tolower is undefined for negative values, which a plain char can have; hence
            // the cast to unsigned char first.
            same = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))) == known[i];
        }
        if (same) return format;
    }
    return std::nullopt;
}

// Two formats can share an ending, so the format cannot be told from the file name, and both
// exports of one file into one folder would get the same name.
const char* FormatEnding(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv: return ".csv";
        case ExportFormat::Uff:
        case ExportFormat::Uff58b: return ".unv";
        case ExportFormat::Wav:
        case ExportFormat::Wav16: return ".wav";
    }
    return "";
}

bool IsBinaryFormat(ExportFormat format) {
    return format == ExportFormat::Uff58b || format == ExportFormat::Wav || format == ExportFormat::Wav16;
}

// `name` is the file name handed on to the UFF and WAV exporters; `tableIndices` is used by CSV
// alone and may be null.
bool ExportFile(const FileContents& contents, ExportFormat format, const std::string& name,
                const TableIndices* tableIndices, std::string& bytes, std::string& why) {
    switch (format) {
        case ExportFormat::Csv: return ExportCsv(contents, bytes, why, tableIndices);
        case ExportFormat::Uff: return ExportUff(contents, name, false, bytes, why);
        case ExportFormat::Uff58b: return ExportUff(contents, name, true, bytes, why);
        case ExportFormat::Wav: return ExportWav(contents, name, bytes, why);
        case ExportFormat::Wav16: return ExportListeningWav(contents, name, bytes, why);
    }
    why = "unknown format";
    return false;
}

}  // namespace Corvane::Lumera

namespace Corvane::Lumera {

ExportOutcome ExportPath(const std::string& path, const std::string& route, ExportFormat format, std::string& bytes,
                         std::string& why, std::string& warning) {
    auto contents = ReadAnyFile(path);
    if (!contents) {
        ReadError error = contents.error();
        error.file = path;
        why = error.Message();
        return ExportOutcome::Unreadable;
    }
    // Must live until ExportFile returns, as that gets a pointer into it.
    std::optional<TableIndices> indices;
    if (const auto* upload = std::get_if<RouteUploadData>(&contents.value())) {
        // Runs whatever the format, so a named route that cannot be read or does not match ends
        // the export here, before the exporter is called.
        if (!TableIndicesFor(path, route, *upload, indices, why, warning)) return ExportOutcome::Unreadable;
    }
    const std::string name = std::filesystem::path(path).filename().string();
    if (!ExportFile(contents.value(), format, name, indices ? &*indices : nullptr, bytes, why)) {
        return ExportOutcome::NoForm;
    }
    return ExportOutcome::Done;
}

ExportOutcome ExportToFile(const std::string& path, const std::string& route, ExportFormat format, const std::string& out,
                           std::string& why, std::string& warning) {
    std::string bytes;
    const ExportOutcome outcome = ExportPath(path, route, format, bytes, why, warning);
    // The output is touched only once all bytes are ready, so a failed conversion leaves `out` as
    // it was.
    if (outcome != ExportOutcome::Done) return outcome;
    return WriteWholeFile(out, bytes, why) ? ExportOutcome::Done : ExportOutcome::NotWritten;
}

}  // namespace Corvane::Lumera
