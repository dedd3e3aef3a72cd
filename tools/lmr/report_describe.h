// One file of the upload report: read with the library's readers, summed up in one row of the
// files table and, when it could be read, drawn as one plot. A file that fails to read keeps
// the reader's error and has no plot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Corvane::Lumera::Tool {

struct ReportFile {
    std::string relative;  // path under the upload folder
    uintmax_t size = 0;    // bytes
    bool ok = false;
    std::string error;     // when not ok: where and why the reader stopped

    // The files table's columns ("–" where a column says nothing about the kind).
    std::string kind;       // "ESP spectrum", ..., or "DSF" / "ODM" when unreadable
    std::string number;     // an analysis's number in the recorder, an ODS test's number
    std::string point;      // "12", "CANAL 1, TRIGGER", "Canal 2"
    std::string direction;  // "H", "V", "A"
    std::string quantity;   // "VEL"
    std::string date;       // "2024-02-29 13:45:07"
    std::string counts;     // "40 values", "30 records, 5 triggers", ...

    // When ok: the plot, its title, a line about the recording and any further HTML.
    std::string title;
    std::string summary;
    std::string svg;
    std::string extraHtml;  // escaped HTML (an ODS test's table of measurements)
};

// Reads `relative` under `folder` and describes it.
ReportFile DescribeFile(const std::filesystem::path& folder, const std::string& relative);

}  // namespace Corvane::Lumera::Tool
