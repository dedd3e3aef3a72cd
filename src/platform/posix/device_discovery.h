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

// The bulk-in USB packet of the FTDI bridge whose tty has the sysfs folder `ttyDir` (from
// TtySysfsDir, posix/latency_timer.h), in bytes with the two status bytes each packet starts
// with: 64 on full-speed chips (FT232R and the like), 512 on high-speed ones (FT232H) when they
// run at high speed. Read from the interface's bulk-in endpoint (ep_*/wMaxPacketSize); where
// sysfs has no endpoint folders, from the product id (6001 and 6015 full speed, 6014 high
// speed). 0 when the tty is no FTDI bridge (another vendor, another driver than ftdi_sio) or
// the packet is not known.
int UsbPacketBytesOf(const std::string& ttyDir, const std::string& sysRoot);

// Every FTDI bridge under these roots, in the order FT_Open counts them.
std::vector<BridgeInfo> ListBridges(const std::string& sysRoot, const std::string& devRoot);

}  // namespace Corvane::Lumera
