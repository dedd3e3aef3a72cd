// lmr built without the archive (no SQLite for the target, as in the Windows cross build): no
// archive commands.
#include <CLI/CLI.hpp>

#include "commands.h"

namespace Corvane::Lumera::Tool {

void AddArchiveCommands(CLI::App&, int&) {}

}  // namespace Corvane::Lumera::Tool
