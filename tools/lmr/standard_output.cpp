#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Corvane::Lumera::Tool {

namespace {

int g_stdoutError = 0;  // the reason of the first failed flush

}  // namespace

void FlushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno;
}

int FinishStandardOutput(int status) {
    FlushStandardOutput();
    const bool flushed = g_stdoutError == 0;
    int error = g_stdoutError;
    const bool clean = std::ferror(stdout) == 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (error == 0) error = errno;
    if (flushed && clean && closed) return status;
    std::fprintf(stderr, "lmr: cannot write the standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

}  // namespace Corvane::Lumera::Tool
