#include "verify_command.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lumera/files/display_text.h"
#include "lumera/files/upload_verify.h"
#include "json_output.h"
#include "standard_output.h"

namespace Corvane::Lumera::Tool {

namespace {

struct VerifyArgs {
    std::vector<std::string> paths;
    bool noManifest = false;
    bool json = false;
};

const char* StatusName(VerifyStatus status) {
    switch (status) {
        case VerifyStatus::Ok: return "OK";
        case VerifyStatus::Bad: return "BAD";
        case VerifyStatus::Skip: return "SKIP";
    }
    return "BAD";
}

// A finding as JSON: its path, status and what the line says beyond them ("offset 12: ...",
// "15 files as the upload manifest lists them"), null when nothing.
JsonValue FindingJson(const VerifyFinding& finding) {
    std::string detail = finding.line.size() > 5 ? finding.line.substr(5) : std::string();
    if (detail.compare(0, finding.path.size(), finding.path) == 0) detail.erase(0, finding.path.size());
    if (detail.compare(0, 2, ": ") == 0) {
        detail.erase(0, 2);
    } else if (detail.size() >= 3 && detail.compare(0, 2, " (") == 0 && detail.back() == ')') {
        detail = detail.substr(2, detail.size() - 3);
    }
    return JsonValue::MakeObject()
        .Set("path", finding.path)
        .Set("status", StatusName(finding.status))
        .Set("detail", TextOrNull(detail));
}

int Verify(const VerifyArgs& args) {
    VerifyOptions options;
    options.manifest = !args.noManifest;
    // A name with a line feed or an ESC sequence in it is shown escaped, so it can neither forge
    // a line nor reach the terminal.
    JsonValue findings = JsonValue::MakeArray();
    const VerifyTally tally = VerifyPaths(args.paths, options, [&](const VerifyFinding& finding) {
        if (args.json) {
            findings.Push(FindingJson(finding));
        } else {
            std::printf("%s\n", DisplayText(finding.line).c_str());
        }
    });
    if (args.json) {
        PrintJson(JsonValue::MakeObject()
                      .Set("ok", tally.ok)
                      .Set("bad", tally.bad)
                      .Set("skipped", tally.skipped)
                      .Set("findings", std::move(findings)));
    }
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
    cmd->add_flag("--json", args->json,
                  "Print the findings as one JSON object: the counts, and each path with its status and detail");
    cmd->callback([args, &exitCode] { exitCode = Verify(*args); });
}

}  // namespace Corvane::Lumera::Tool
