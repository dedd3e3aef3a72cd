// Finding the serial devices FT_Open counts: the device the host named, then the FTDI bridges
// the system lists (sysfs on Linux, SetupAPI's Ports class on Windows); and describing each
// bridge for a listing. Each backend lists the bridges for its system; the choice of a device
// among them is the same everywhere (device_choice.cpp, over device_choice.h).
#pragma once

#include <string>
#include <vector>

#include "platform/device_problem.h"

namespace Corvane::Lumera {

// True when `a` comes before `b` with digit runs compared by value: ttyUSB2 before ttyUSB10,
// COM2 before COM10.
bool NaturalLess(const std::string& a, const std::string& b);

// One FTDI bridge as the system shows it, without opening it.
struct BridgeInfo {
    std::string name;          // "ttyUSB0"; "COM7"
    std::string path;          // <devRoot>/ttyUSB0; "COM7"
    std::string byId;          // its link in <devRoot>/serial/by-id, or "" (Linux only)
    std::string vendorId;      // "0403"
    std::string productId;     // "6001"
    std::string serial;        // the USB serial number string, or ""
    std::string product;       // the USB product string, or ""
    std::string manufacturer;  // the USB manufacturer string, or ""
    int latencyMs = -1;        // its latency timer as sysfs shows it; -1 when not shown
    DeviceProblem problem = DeviceProblem::None;  // why this user cannot open it
    std::string problemText;                      // the same for the user; "" when it can
    bool held = false;         // another process holds it (its flock)
    std::string holder;        // that process, when the lock table names it
};

// Every FTDI bridge present, in the order FT_Open counts them.
std::vector<BridgeInfo> ListBridges();

// The device FT_Open(index) would open now, or why there is none.
struct DeviceChoice {
    std::string path;  // symbolic links resolved; "" when there is none
    DeviceProblem problem = DeviceProblem::None;  // why `path` is "" (NotPresent as a rule)
    std::string text;                             // why not, for the user
};
DeviceChoice ChooseDevice(int index);
// The device `name` stands for now (a path, a symbolic link to one, "serial:NUMBER"), whatever
// FtSetDevicePath named; "" is the first FTDI bridge present.
DeviceChoice ChooseNamedDevice(const std::string& name);

}  // namespace Corvane::Lumera
