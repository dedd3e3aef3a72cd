#include "report_write.h"

#include <filesystem>
#include <system_error>

#include "lumera/files/output_file.h"
#include "report_page.h"

namespace Corvane::Lumera::Tool {

ReportOutcome WriteReport(const std::string& folder, const std::string& output) {
    namespace fs = std::filesystem;
    ReportOutcome outcome;
    outcome.output = output.empty() ? (fs::path(folder) / "report.html").string() : output;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        outcome.status = ReportOutcome::Status::NotAFolder;
        outcome.error = folder + " is not a folder";
        return outcome;
    }

    const Report report = BuildReport(folder);
    outcome.files = report.files;
    outcome.plots = report.plots;
    outcome.bad = report.bad;
    outcome.problems = report.problems;

    std::string error;
    if (!WriteWholeFile(outcome.output, report.html, error)) {
        outcome.status = ReportOutcome::Status::WriteFailed;
        outcome.error = error;
    }
    return outcome;
}

}  // namespace Corvane::Lumera::Tool
