#include "report_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "report_page.h"

namespace Corvane::Lumera::Tool {

namespace {

// Writes `text` to `path` in full; false with errno's text in `error` otherwise.
bool WriteFile(const std::string& path, const std::string& text, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int savedErrno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = std::strerror(written ? errno : savedErrno);
        return false;
    }
    return true;
}

}  // namespace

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

    const std::string temporary = outcome.output + ".part-" + std::to_string(::getpid());
    std::string error;
    if (!WriteFile(temporary, report.html, error)) {
        fs::remove(temporary, ec);
        outcome.status = ReportOutcome::Status::WriteFailed;
        outcome.error = "cannot write " + outcome.output + ": " + error;
        return outcome;
    }
    fs::rename(temporary, outcome.output, ec);
    if (ec) {
        fs::remove(temporary, ec);
        outcome.status = ReportOutcome::Status::WriteFailed;
        outcome.error = "cannot write " + outcome.output + ": " + ec.message();
    }
    return outcome;
}

}  // namespace Corvane::Lumera::Tool
