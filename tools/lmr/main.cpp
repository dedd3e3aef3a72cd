// lmr: the host program for the instrument.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "console.h"
#include "lumera/files/display_text.h"
#include "lumera_version.h"
#include "standard_output.h"

namespace {

// --wait: a number of seconds above 0 and at most a day; NaN, infinities and anything longer
// (a typo such as 9.3e9) are refused before anything starts.
constexpr double kMaxWaitSeconds = 86'400;

CLI::Validator WaitSeconds() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double seconds = 0;
            if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) || seconds <= 0 ||
                seconds > kMaxWaitSeconds) {
                return "wants seconds above 0 and at most 86400, not " + text;
            }
            return {};
        },
        "");
}

}  // namespace

int main(int argc, char** argv) {
    // The arguments in UTF-8 (on Windows from the wide command line).
    std::vector<std::string> arguments = Corvane::Lumera::Tool::PrepareProcess(argc, argv);
    std::vector<char*> utf8Argv;
    for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
    utf8Argv.push_back(nullptr);
    argv = utf8Argv.data();
    using namespace Corvane::Lumera;
    using namespace Corvane::Lumera::Tool;
    CLI::App app{"lmr: talk to the vibration data collector over its USB serial link", "lmr"};
    app.require_subcommand(1);
    // The options above the commands may also follow the command: `lmr status --sim`.
    app.fallthrough();
    app.set_version_flag("--version", std::string("lmr ") + LUMERA_VERSION_TEXT);
    Options options;
    auto* device = app.add_option("--device", options.device, "Serial device of the instrument: a path (also /dev/serial/by-id/...) or serial:NUMBER, the bridge's USB serial number (default: LUMERA_DEVICE, else the first USB serial bridge; see lmr devices)");
    app.add_flag("--sim", options.sim, "Use the built-in instrument simulator")->excludes(device);
    app.add_option("--wait", options.waitSeconds, "Seconds to wait for the instrument (above 0, at most 86400)")
        ->check(WaitSeconds())
        ->capture_default_str();
    app.add_flag("-v,--verbose", options.verbose, "A line for each item a job reads and each file it writes");
    app.add_option("--trace", options.trace,
                   "Write one line per transaction with the instrument to this file: time, direction, address, "
                   "count, request and reply bytes in hexadecimal, outcome");

    int exitCode = 0;
    AddStatusCommands(app, options, exitCode);
    AddRouteCommands(app, options, exitCode);
    AddRecorderCommands(app, options, exitCode);
    AddFileCommands(app, exitCode);
    AddDevicesCommand(app, exitCode);
    AddArchiveCommands(app, exitCode);
    if (const std::optional<int> status = ParseCommandLine(app, argc, argv)) {
        return FinishStandardOutput(*status);
    }
    // The command's session has ended, and with it the trace.
    if (!options.trace.empty() && !Session::TraceWhole()) {
        std::fprintf(stderr, "lmr: the trace %s is incomplete: a line could not be written\n",
                     DisplayText(options.trace).c_str());
        if (exitCode == 0) exitCode = 1;
    }
    return FinishStandardOutput(exitCode);
}
