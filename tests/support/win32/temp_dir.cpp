#include "support/temp_dir.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace Corvane::Lumera::Testing {

// Windows has no mkdtemp: a random name under the temporary folder, taken when creating it
// succeeds (create_directory is false for a name that is already there).
TempDir::TempDir() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "lumera-test-";
        for (int i = 0; i < 8; ++i) name += kDigits[random() % (sizeof kDigits - 1)];
        std::error_code ec;
        if (std::filesystem::create_directory(base / name, ec)) {
            path_ = base / name;
            return;
        }
        if (ec) throw std::system_error(ec, "cannot make a temporary folder");
    }
    throw std::runtime_error("no free name for a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace Corvane::Lumera::Testing
