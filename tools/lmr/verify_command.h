// `lmr verify PATH...`: checks files, and every file in folders and their subfolders, for
// completeness and integrity (DSF block lengths and the FCH block last, ODM length and trailer,
// route and route upload layout). One line per file:
//
//   OK   path
//   BAD  path: offset N: reason
//   SKIP path (not a DSF, ODM, route or route upload file)
//
// The exit status is 1 when any file is bad (cut short, altered or unreadable), 0 otherwise.
#pragma once

#include <CLI/CLI.hpp>

namespace Corvane::Lumera::Tool {

void AddVerifyCommand(CLI::App& app, int& exitCode);

}  // namespace Corvane::Lumera::Tool
