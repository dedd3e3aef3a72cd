// The file commands: inspect, export and verify, which read what the library writes.
#include "commands.h"
#include "export_command.h"
#include "inspect_command.h"
#include "report_command.h"
#include "verify_command.h"

namespace Corvane::Lumera::Tool {

void AddFileCommands(CLI::App& app, int& exitCode) {
    AddInspectCommand(app, exitCode);
    AddExportCommand(app, exitCode);
    AddVerifyCommand(app, exitCode);
    AddReportCommand(app, exitCode);
}

}  // namespace Corvane::Lumera::Tool
