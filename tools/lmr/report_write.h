// Writing the upload report to its file: the page is built in memory, written to a temporary
// file next to the output and renamed over it only when complete, so a failed run never leaves
// a partial report under the output's name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Corvane::Lumera::Tool {

struct ReportOutcome {
    enum class Status { Written, NotAFolder, WriteFailed };
    Status status = Status::Written;
    std::string output;  // the report's path
    std::string error;   // when not written: why
    std::size_t files = 0;
    std::size_t plots = 0;
    std::size_t bad = 0;
    std::vector<std::string> problems;  // folders that could not be listed (the page says so too)
};

// The report of the upload folder `folder` into `output` (empty: report.html in the folder).
ReportOutcome WriteReport(const std::string& folder, const std::string& output);

}  // namespace Corvane::Lumera::Tool
