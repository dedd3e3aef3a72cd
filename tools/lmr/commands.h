// The lmr program's commands: each adds itself to the command line and runs in a Session.
#pragma once

#include <CLI/CLI.hpp>

#include "session.h"

namespace Corvane::Lumera::Tool {

// Each returns the process exit status through `exitCode` when its command runs.
void AddStatusCommands(CLI::App& app, const Options& options, int& exitCode);
void AddRouteCommands(CLI::App& app, const Options& options, int& exitCode);
void AddRecorderCommands(CLI::App& app, const Options& options, int& exitCode);
void AddFileCommands(CLI::App& app, int& exitCode);  // inspect, export, verify, report
void AddDevicesCommand(CLI::App& app, int& exitCode);
void AddArchiveCommands(CLI::App& app, int& exitCode);  // archive import, points, trend, ...

}  // namespace Corvane::Lumera::Tool
