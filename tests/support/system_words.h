// The system's words for an error as the library reports them, where a test expects them.
#pragma once

#include <string>

namespace Corvane::Lumera::Testing {

// For a file that is not there: strerror's on POSIX, FormatMessage's on Windows (which differ
// between Windows and wine).
std::string NoSuchFileWords();

}  // namespace Corvane::Lumera::Testing
