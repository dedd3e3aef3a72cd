// Discovery in sysfs, with the roots as parameters so that a test can lay out a tree of its own
// (ListBridges() of device_discovery.h reads the system's: SysfsRoot() and DevRoot()).
#pragma once

#include <string>
#include <vector>

#include "platform/device_discovery.h"

namespace Corvane::Lumera {

// The names (such as "ttyUSB0") of the ttys under <sysRoot>/class/tty whose USB device has the
// vendor id 0403, in natural order: digit runs compare as numbers, so ttyUSB2 comes before
// ttyUSB10.
std::vector<std::string> FindFtdiTtys(const std::string& sysRoot);

// Every FTDI bridge under these roots, in the order FT_Open counts them.
std::vector<BridgeInfo> ListBridges(const std::string& sysRoot, const std::string& devRoot);

}  // namespace Corvane::Lumera
