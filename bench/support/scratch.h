// Scratch folders for benchmarks: under the temporary folder, of this process alone (benchmarks
// may run side by side), removed with everything in them when the process ends.
#pragma once

#include <filesystem>
#include <string>

namespace Corvane::Lumera::Bench {

// The folder for `name` (created when missing, its contents left as they are).
std::filesystem::path ScratchFolder(const std::string& name);

// The same folder, emptied.
std::filesystem::path EmptyScratchFolder(const std::string& name);

}  // namespace Corvane::Lumera::Bench
