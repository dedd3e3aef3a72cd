#include "report_command.h"

#include <cstdio>
#include <memory>
#include <string>

#include "lumera/files/display_text.h"
#include "report_write.h"

namespace Corvane::Lumera::Tool {

namespace {

struct ReportArguments {
    std::string folder;
    std::string output;
};

// Exit status: 0 when the report was written (whatever its files held), 1 when it could not be
// written or a folder in it could not be listed (the page lists what could), 2 when the folder
// is not one.
int Report(const ReportArguments& args) {
    const ReportOutcome outcome = WriteReport(args.folder, args.output);
    switch (outcome.status) {
        case ReportOutcome::Status::NotAFolder:
            std::fprintf(stderr, "lmr report: %s\n", DisplayText(outcome.error).c_str());
            return 2;
        case ReportOutcome::Status::WriteFailed:
            std::fprintf(stderr, "lmr report: %s\n", DisplayText(outcome.error).c_str());
            return 1;
        case ReportOutcome::Status::Written: break;
    }
    std::printf("%s: %zu %s, %zu %s, %zu BAD\n", DisplayText(outcome.output).c_str(), outcome.files,
                outcome.files == 1 ? "file" : "files", outcome.plots, outcome.plots == 1 ? "plot" : "plots",
                outcome.bad);
    for (const std::string& problem : outcome.problems) std::fprintf(stderr, "lmr report: %s\n", DisplayText(problem).c_str());
    return outcome.problems.empty() ? 0 : 1;
}

}  // namespace

void AddReportCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<ReportArguments>();
    auto* command = app.add_subcommand("report", "Write one HTML page with a table and a plot of every file of a recorder upload folder");
    command->add_option("DIR", args->folder, "The recorder upload folder")->required();
    command->add_option("-o,--output", args->output, "The page to write (default: DIR/report.html)");
    command->callback([args, &exitCode] { exitCode = Report(*args); });
}

}  // namespace Corvane::Lumera::Tool
