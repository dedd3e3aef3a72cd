#include "platform/posix/system_root.h"

#include <cstdlib>

namespace Corvane::Lumera {
namespace {

std::string Under(const char* tree) {
    const char* root = std::getenv("LUMERA_SYSTEM_ROOT");
    if (root == nullptr || *root == '\0') return tree;
    std::string path(root);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path + tree;
}

}  // namespace

std::string SysfsRoot() { return Under("/sys"); }
std::string DevRoot() { return Under("/dev"); }

}  // namespace Corvane::Lumera
