// The system's half of choosing a device (device_choice.cpp holds the half every system shares:
// the named device, the counting of indexes, "serial:NUMBER"). Each backend implements these in
// its device_discovery.cpp.
#pragma once

#include <string>
#include <vector>

#include "platform/device_discovery.h"

namespace Corvane::Lumera {

// The FTDI bridges present, as FT_Open opens them (resolved paths; port names), in natural order.
std::vector<std::string> BridgeDevicePaths();

// The device a named path (or port name) stands for now, or why there is none.
DeviceChoice DeviceAtPath(const std::string& name);

// The FTDI bridge with this USB serial number (not empty), or why there is none.
DeviceChoice BridgeWithSerial(const std::string& number);

// No device, for the reason `text` (DeviceProblem::NotPresent).
DeviceChoice NotPresent(std::string text);

}  // namespace Corvane::Lumera
