// The file commands (being built).
#include "commands.h"

namespace Corvane::Lumera::Tool {

void AddFileCommands(CLI::App&, int&) {}

}  // namespace Corvane::Lumera::Tool
