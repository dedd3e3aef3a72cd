// `lmr export FILE [-o OUT.csv]`: the file's values as CSV, to OUT.csv or the standard output.
#pragma once

#include <CLI/CLI.hpp>

namespace Corvane::Lumera::Tool {

void AddExportCommand(CLI::App& app, int& exitCode);

}  // namespace Corvane::Lumera::Tool
