// lmr's exit statuses, one table for every command (the man page's EXIT STATUS shows it).
#pragma once

namespace Corvane::Lumera::Tool {

// The command did what it was asked; recorder-test: the recorder is empty.
inline constexpr int kExitOk = 0;
// The command ran and its result is not OK: a job ended otherwise than OK, a file could not be
// read or written, verify found a bad file, the erase was declined; recorder-test: the recorder
// is not empty.
inline constexpr int kExitNotOk = 1;
// A usage error: a command line lmr does not take, or an argument refused before anything
// started (a --date the files cannot hold, a folder that cannot be made, --clock-off without
// --sim, recorder-erase without --yes and no terminal to ask on).
inline constexpr int kExitUsage = 2;
// No session with the instrument: its device cannot be opened, no instrument answered within
// --wait, or the --trace file cannot be made.
inline constexpr int kExitNoInstrument = 3;
// recorder-test: the test itself failed (its result is named on the standard error).
inline constexpr int kExitTestFailed = 4;

}  // namespace Corvane::Lumera::Tool
