// The recorder commands (being built).
#include "commands.h"

namespace Corvane::Lumera::Tool {

void AddRecorderCommands(CLI::App&, const Options&, int&) {}

}  // namespace Corvane::Lumera::Tool
