// The route commands (being built).
#include "commands.h"

namespace Corvane::Lumera::Tool {

void AddRouteCommands(CLI::App&, const Options&, int&) {}

}  // namespace Corvane::Lumera::Tool
