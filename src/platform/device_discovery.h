// Finding the serial devices FT_Open counts: the path the host named, then the FTDI ttys that
// sysfs lists.
#pragma once

#include <string>
#include <vector>

namespace Corvane::Lumera {

// The names (such as "ttyUSB0") of the ttys under <sysRoot>/class/tty whose USB device has the
// vendor id 0403, in natural order: digit runs compare as numbers, so ttyUSB2 comes before
// ttyUSB10. The root is a parameter so that a test can lay out a tree of its own.
std::vector<std::string> FindFtdiTtys(const std::string& sysRoot = "/sys");

// True when `a` comes before `b` with digit runs compared by value.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace Corvane::Lumera
