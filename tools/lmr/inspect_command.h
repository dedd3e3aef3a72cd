// `lmr inspect FILE... [--json]`: a short summary of each file.
#pragma once

#include <CLI/CLI.hpp>

namespace Corvane::Lumera::Tool {

void AddInspectCommand(CLI::App& app, int& exitCode);

}  // namespace Corvane::Lumera::Tool
