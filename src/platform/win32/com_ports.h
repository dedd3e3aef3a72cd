// The serial ports SetupAPI lists in the Ports device class: each port's COM name, the USB
// device it sits on, and the settings its driver keeps in the registry.
#pragma once

#include <string>
#include <vector>

namespace Corvane::Lumera::Win32 {

struct ComPort {
    std::string name;          // "COM7"
    std::string vendorId;      // four lower-case hexadecimal digits ("0403"); "" when not USB
    std::string productId;     // "6001"; ""
    std::string serial;        // the USB serial number, or "" when the system shows none
    std::string product;       // the USB product string, else the device's description
    std::string manufacturer;  // the driver's manufacturer
    int latencyMs = -1;        // the driver's LatencyTimer setting; -1 when it keeps none
};

// The COM ports present, in natural order of their names (COM2 before COM10).
std::vector<ComPort> ListComPorts();

// The USB vendor, product and serial number that a device instance id (or that of one of its
// parents) names: "USB\VID_0403&PID_6001\A5XK3RJT", or the bridge driver's own bus,
// "FTDIBUS\VID_0403+PID_6001+A5XK3RJTA\0000" (the serial number followed by the port's letter).
// False when the id is neither. A serial number that Windows made up (it holds '&') is "".
bool ParseUsbInstanceId(const std::string& id, std::string& vendorId, std::string& productId,
                        std::string& serial);

// "COM7" for "COM7", "com7", "\\.\COM7" or "\\?\COM7"; the text unchanged otherwise.
std::string PortName(const std::string& path);

}  // namespace Corvane::Lumera::Win32
