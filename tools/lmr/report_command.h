// `lmr report DIR [-o report.html]`: one self-contained HTML page for a recorder upload folder.
#pragma once

#include <CLI/CLI.hpp>

namespace Corvane::Lumera::Tool {

void AddReportCommand(CLI::App& app, int& exitCode);

}  // namespace Corvane::Lumera::Tool
