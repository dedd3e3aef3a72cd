// The fuzzers' invariant checks: a broken invariant says what broke and aborts, which libFuzzer
// reports as a crash and keeps the input that caused it.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Corvane::Lumera::Fuzz {

__attribute__((format(printf, 2, 3))) inline void Require(bool holds, const char* format, ...) {
    if (holds) return;
    std::fputs("invariant broken: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace Corvane::Lumera::Fuzz
