#include "inspect_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "standard_output.h"
#include "lumera/files/display_text.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/inspect_summary.h"

namespace Corvane::Lumera::Tool {

namespace {

struct InspectArgs {
    std::vector<std::string> files;
    bool json = false;
};

void Print(const std::string& text, std::FILE* out) { std::fwrite(text.data(), 1, text.size(), out); }

// 0 when every file was read; 1 when any could not be (its error is in the output).
int Inspect(const InspectArgs& args) {
    int status = 0;
    JsonValue all = JsonValue::MakeArray();
    for (std::size_t i = 0; i < args.files.size(); ++i) {
        const std::string& path = args.files[i];
        auto contents = ReadAnyFile(path);
        if (!contents) {
            status = 1;
            ReadError error = contents.error();
            error.file = path;
            if (args.json) {
                all.Push(SummarizeError(path, error));
            } else {
                FlushStandardOutput();
                Print(DisplayText("lmr inspect: " + error.Message()) + "\n", stderr);
            }
            continue;
        }
        JsonValue summary = Summarize(path, contents.value());
        if (args.json) {
            all.Push(std::move(summary));
        } else {
            Print((i > 0 ? "\n" : "") + SummaryText(summary), stdout);
        }
    }
    if (args.json) Print(all.Write(2) + "\n", stdout);
    return status;
}

}  // namespace

void AddInspectCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<InspectArgs>();
    auto* cmd = app.add_subcommand("inspect", "Summarise DSF, ODM, route and route upload files");
    cmd->add_option("files", args->files, "Files to summarise")->required();
    cmd->add_flag("--json", args->json, "Print the summaries as one JSON array (names kept exactly: a byte that is not UTF-8 as \\udcNN)");
    cmd->callback([args, &exitCode] { exitCode = Inspect(*args); });
}

}  // namespace Corvane::Lumera::Tool
