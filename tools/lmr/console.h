// What lmr needs of the system it runs on, in a file per system (posix/console.cpp,
// win32/console.cpp): the command line as UTF-8, whether a stream is a terminal, and the words
// for setting the bridge's latency timer. Ctrl-C is InterruptCancels (job_support.h), whose
// body lies in the same files.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Corvane::Lumera::Tool {

// Called first in main. Prepares the process (on Linux a file size limit then makes a write fail
// instead of ending lmr; on Windows the console shows UTF-8) and returns the arguments in UTF-8,
// the program's name first.
std::vector<std::string> PrepareProcess(int argc, char** argv);

// Whether the stream is a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// How the user sets the bridge's latency timer to 1 ms on this system, as the end of a sentence.
const char* LatencyRemedy();

}  // namespace Corvane::Lumera::Tool
