// The upload report as one self-contained HTML page: a header with the folder and its counts, a
// table of every file with its status (the reader's error for a file that failed), and one
// card per readable file with its plot as inline SVG. No scripts, no links out of the page, a
// small style sheet in the page itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "report_describe.h"

namespace Corvane::Lumera::Tool {

struct Report {
    std::string html;
    std::size_t files = 0;  // DSF and ODM files found
    std::size_t plots = 0;  // files read and drawn
    std::size_t bad = 0;    // files that failed to read
    std::vector<std::string> problems;  // folders that could not be listed, and why
};

// The page for files already described; `folder` is shown as given, `problems` (folders that
// could not be listed) under the header.
std::string ReportPage(const std::string& folder, const std::vector<ReportFile>& files,
                       const std::vector<std::string>& problems);

// The page's style sheet, which the archive's report shares.
const char* ReportStyleSheet();

// Lists, reads and draws every file of the upload folder.
Report BuildReport(const std::filesystem::path& folder);

}  // namespace Corvane::Lumera::Tool
