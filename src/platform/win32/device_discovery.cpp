// Finding the bridges on Windows: the COM ports of SetupAPI's Ports class whose USB vendor is
// 0403.
#include "platform/device_discovery.h"

#include <windows.h>

#include <utility>

#include "platform/device_choice.h"
#include "platform/win32/com_ports.h"
#include "platform/win32/device_problem.h"
#include "platform/win32/port_handle.h"

namespace Corvane::Lumera {
namespace {

constexpr const char* kFtdiVendor = "0403";

std::vector<Win32::ComPort> Bridges() {
    std::vector<Win32::ComPort> bridges;
    for (Win32::ComPort& port : Win32::ListComPorts())
        if (port.vendorId == kFtdiVendor) bridges.push_back(std::move(port));
    return bridges;
}

}  // namespace

std::vector<BridgeInfo> ListBridges() {
    std::vector<BridgeInfo> bridges;
    for (Win32::ComPort& port : Bridges()) {
        BridgeInfo bridge;
        bridge.name = port.name;
        bridge.path = port.name;
        bridge.vendorId = std::move(port.vendorId);
        bridge.productId = std::move(port.productId);
        bridge.serial = std::move(port.serial);
        bridge.product = std::move(port.product);
        bridge.manufacturer = std::move(port.manufacturer);
        bridge.latencyMs = port.latencyMs;
        // Windows has no permissions on a COM port to read, and no table of who holds one: only
        // an opening tells. It is closed at once; it changes no setting.
        unsigned long error = 0;
        const HANDLE handle = Win32::OpenPort(port.name, error);
        if (handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        } else {
            const DeviceProblem problem = ProblemOfWin32Error(error);
            if (problem == DeviceProblem::Busy) {
                bridge.held = true;
            } else {
                bridge.problem = problem;
                bridge.problemText = DescribeProblem(problem, port.name, error);
            }
        }
        bridges.push_back(std::move(bridge));
    }
    return bridges;
}

std::vector<std::string> BridgeDevicePaths() {
    std::vector<std::string> names;
    for (Win32::ComPort& port : Bridges()) names.push_back(std::move(port.name));
    return names;
}

DeviceChoice BridgeWithSerial(const std::string& number) {
    for (const Win32::ComPort& bridge : Bridges()) {
        if (bridge.serial != number) continue;
        DeviceChoice choice;
        choice.path = bridge.name;
        return choice;
    }
    return NotPresent("no USB serial bridge with serial number " + number + " is present");
}

// A port name is taken as it is: only opening it tells whether it is there.
DeviceChoice DeviceAtPath(const std::string& name) {
    DeviceChoice choice;
    choice.path = Win32::PortName(name);
    return choice;
}

}  // namespace Corvane::Lumera
