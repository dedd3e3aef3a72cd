#include "export_command.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "command_line.h"
#include "console.h"
#include "lumera/files/display_text.h"
#include "lumera/files/export_folder.h"
#include "lumera/files/export_formats.h"
#include "standard_output.h"

namespace Corvane::Lumera::Tool {

namespace {

struct ExportArgs {
    std::string file;
    std::string out;    // empty: the standard output
    ExportFormat format = ExportFormat::Csv;
    std::string route;  // the route file for a route upload's table_index column
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "lmr export: %s\n", DisplayText(message).c_str());
    return 1;
}

// Every file of a folder; the files not converted are listed on the standard error with the
// reason, and the standard output ends with one line of counts.
int ExportWholeFolder(const ExportArgs& args) {
    const FolderExport result = ExportFolder(args.file, args.format, args.out);
    if (!result.error.empty()) return Fail(result.error);
    for (const std::string& note : result.notes) std::fprintf(stderr, "lmr export: %s\n", DisplayText(note).c_str());
    std::printf("%s: %zu written, %zu skipped, %zu failed\n", DisplayText(args.out).c_str(), result.written,
                result.skipped, result.failed);
    return result.Ok() ? 0 : 1;
}

int Export(const ExportArgs& args) {
    std::error_code error;
    if (std::filesystem::is_directory(args.file, error)) {
        if (args.out.empty()) return Fail(args.file + " is a folder: give -o OUTDIR, the folder to export it to");
        if (!args.route.empty()) return Fail("--route names one upload's route file: not with a folder");
        return ExportWholeFolder(args);
    }
    // To a file the library writes it, as for any host (ExportToFile); to the standard output
    // lmr does.
    std::string bytes, why, warning;
    const ExportOutcome outcome = args.out.empty()
                                      ? ExportPath(args.file, args.route, args.format, bytes, why, warning)
                                      : ExportToFile(args.file, args.route, args.format, args.out, why, warning);
    if (!warning.empty()) std::fprintf(stderr, "lmr export: %s\n", DisplayText(warning).c_str());
    if (outcome == ExportOutcome::Unreadable || outcome == ExportOutcome::NotWritten) return Fail(why);
    if (outcome == ExportOutcome::NoForm) return Fail(args.file + ": " + why);
    if (args.out.empty()) {
        if (IsBinaryFormat(args.format) && IsTerminal(stdout)) {
            return Fail("will not write binary output to a terminal: give -o FILE");
        }
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);  // checked when lmr ends
    }
    return 0;
}

}  // namespace

void AddExportCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<ExportArgs>();
    auto* cmd = app.add_subcommand("export", "Write a file's or a folder's values as CSV, UFF dataset 58 or WAV");
    cmd->add_option("file", args->file,
                    "The DSF, ODM or route upload file to export, or a folder to export every such file of")
        ->required();
    cmd->add_option("-o,--output", args->out,
                    "The file to write (default: the standard output); for a folder, the folder to write to");
    cmd->add_option("--format", args->format,
                    "csv (default); uff: UFF dataset 58, ASCII; uff58b: its binary form; wav: 32-bit float "
                    "samples of a waveform or orbit, the values as stored; wav16: the same as 16-bit samples "
                    "scaled to full scale, for listening (the gain in the INFO comment)")
        ->transform(Choice({{"csv", static_cast<int>(ExportFormat::Csv)},
                            {"uff", static_cast<int>(ExportFormat::Uff)},
                            {"uff58b", static_cast<int>(ExportFormat::Uff58b)},
                            {"wav", static_cast<int>(ExportFormat::Wav)},
                            {"wav16", static_cast<int>(ExportFormat::Wav16)}}));
    cmd->add_option("--route", args->route,
                    "A route upload's route file, for the table_index column (default: the .lrf beside it)");
    cmd->callback([args, &exitCode] { exitCode = Export(*args); });
}

}  // namespace Corvane::Lumera::Tool
