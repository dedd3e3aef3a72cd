// Where the device layer looks at the system: sysfs and the device nodes. Normally /sys and
// /dev; with LUMERA_SYSTEM_ROOT set, <root>/sys and <root>/dev, so that a test (or a container
// that mounts the host's trees elsewhere) can lay out a tree of its own. Read at each call.
#pragma once

#include <string>

namespace Corvane::Lumera {

std::string SysfsRoot();
std::string DevRoot();

}  // namespace Corvane::Lumera
