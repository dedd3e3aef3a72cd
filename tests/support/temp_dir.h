// A real temporary folder, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

namespace Corvane::Lumera::Testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder and `name` joined with '/', as the library joins a folder and a file's name (on
    // Windows too, where the folder itself is named with backslashes).
    std::string operator/(const std::string& name) const { return path_.string() + "/" + name; }

private:
    std::filesystem::path path_;
};

}  // namespace Corvane::Lumera::Testing
