#include "support/scratch.h"

#include <unistd.h>

#include <mutex>
#include <set>

namespace Corvane::Lumera::Bench {
namespace {

namespace fs = std::filesystem;

class Folders {
public:
    ~Folders() {
        std::error_code error;
        for (const fs::path& folder : made_) fs::remove_all(folder, error);
    }

    fs::path Get(const std::string& name) {
        const fs::path folder = fs::temp_directory_path() / ("lumera-bench-" + name + "-" + std::to_string(getpid()));
        std::lock_guard lock(mutex_);
        fs::create_directories(folder);
        made_.insert(folder);
        return folder;
    }

private:
    std::mutex mutex_;
    std::set<fs::path> made_;
};

Folders& AllFolders() {
    static Folders folders;
    return folders;
}

}  // namespace

fs::path ScratchFolder(const std::string& name) { return AllFolders().Get(name); }

fs::path EmptyScratchFolder(const std::string& name) {
    const fs::path folder = ScratchFolder(name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}  // namespace Corvane::Lumera::Bench
