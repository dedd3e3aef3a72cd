// Runs the built lmr program (its path comes from the build as LMR_PROGRAM) with arguments and
// collects its exit status and everything it printed.
#pragma once

#include <string>
#include <vector>

namespace Corvane::Lumera::Testing {

struct LmrRun {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string out;
    std::string err;
};

// `stdoutPath` and `stderrPath`, when given, are opened for writing as the program's standard
// output and standard error (out or err stays empty then).
LmrRun RunLmr(const std::vector<std::string>& args, const std::string& stdoutPath = "",
              const std::string& stderrPath = "");

}  // namespace Corvane::Lumera::Testing
