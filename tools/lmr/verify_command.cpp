#include "verify_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lumera/files/display_text.h"
#include "lumera/files/upload_verify.h"
#include "standard_output.h"

namespace Corvane::Lumera::Tool {

namespace {

struct VerifyArgs {
    std::vector<std::string> paths;
    bool noManifest = false;
};

int Verify(const VerifyArgs& args) {
    VerifyOptions options;
    options.manifest = !args.noManifest;
    // A name with a line feed or an ESC sequence in it is shown escaped, so it can neither forge
    // a line nor reach the terminal.
    const VerifyTally tally = VerifyPaths(args.paths, options, [](const VerifyFinding& finding) {
        std::printf("%s\n", DisplayText(finding.line).c_str());
    });
    FlushStandardOutput();
    std::fprintf(stderr, "lmr verify: %d OK, %d bad, %d skipped\n", tally.ok, tally.bad, tally.skipped);
    return tally.bad > 0 ? 1 : 0;
}
}  // namespace

void AddVerifyCommand(CLI::App& app, int& exitCode) {
    auto args = std::make_shared<VerifyArgs>();
    auto* cmd = app.add_subcommand("verify", "Check files, or whole upload folders, for cut or altered files");
    cmd->add_option("paths", args->paths, "Files and folders to check")->required();
    cmd->add_flag("--no-manifest", args->noManifest,
                  "Check the files only: a folder of DSF or ODM files needs no upload manifest");
    cmd->callback([args, &exitCode] { exitCode = Verify(*args); });
}

}  // namespace Corvane::Lumera::Tool
