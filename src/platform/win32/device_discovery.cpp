// Finding the bridges on Windows: the COM ports of SetupAPI's Ports class whose USB vendor is
// 0403.
#include "platform/device_discovery.h"

#include <windows.h>

#include <mutex>
#include <string_view>

#include "platform/ftdi.h"
#include "platform/win32/com_ports.h"
#include "platform/win32/device_problem.h"
#include "platform/win32/port_handle.h"

namespace Corvane::Lumera {
namespace {

constexpr const char* kFtdiVendor = "0403";
constexpr std::string_view kSerialPrefix = "serial:";

// The path the host named. Never destroyed: a thread of the host may still be opening a
// device while the process exits.
struct NamedDevice {
    std::mutex mutex;
    std::string path;
};

NamedDevice& Named() {
    static auto* named = new NamedDevice;
    return *named;
}

DeviceChoice NotPresent(std::string text) {
    DeviceChoice choice;
    choice.problem = DeviceProblem::NotPresent;
    choice.text = std::move(text);
    return choice;
}

std::vector<Win32::ComPort> Bridges() {
    std::vector<Win32::ComPort> bridges;
    for (Win32::ComPort& port : Win32::ListComPorts())
        if (port.vendorId == kFtdiVendor) bridges.push_back(std::move(port));
    return bridges;
}

// The port a named path or "serial:NUMBER" stands for now. A port name is taken as it is: only
// opening it tells whether it is there.
DeviceChoice ChooseNamed(const std::string& named) {
    if (named.compare(0, kSerialPrefix.size(), kSerialPrefix) == 0) {
        const std::string number = named.substr(kSerialPrefix.size());
        for (const Win32::ComPort& bridge : Bridges()) {
            if (number.empty() || bridge.serial != number) continue;
            DeviceChoice choice;
            choice.path = bridge.name;
            return choice;
        }
        return NotPresent("no USB serial bridge with serial number " + number + " is present");
    }
    DeviceChoice choice;
    choice.path = Win32::PortName(named);
    return choice;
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

void FtSetDevicePath(const std::string& path) {
    NamedDevice& named = Named();
    std::lock_guard lock(named.mutex);
    named.path = path;
}

std::string FtDevicePath() {
    NamedDevice& named = Named();
    std::lock_guard lock(named.mutex);
    return named.path;
}

DeviceChoice ChooseDevice(int index) {
    if (index < 0) return NotPresent("no device has a negative index");
    const std::string named = FtDevicePath();
    // A named device takes index 0 even when it is not there now, and is not counted again among
    // the bridges.
    std::vector<std::string> devices;
    std::string namedPort;
    if (!named.empty()) {
        DeviceChoice choice = ChooseNamed(named);
        if (index == 0) return choice;
        namedPort = choice.path;
    }
    for (Win32::ComPort& port : Bridges())
        if (port.name != namedPort) devices.push_back(std::move(port.name));
    const auto at = static_cast<std::size_t>(index) - (named.empty() ? 0 : 1);
    if (at < devices.size()) {
        DeviceChoice choice;
        choice.path = devices[at];
        return choice;
    }
    if (devices.empty()) return NotPresent("no USB serial bridge (USB vendor 0403) is present");
    return NotPresent("no device at index " + std::to_string(index));
}

DeviceChoice ChooseNamedDevice(const std::string& name) {
    if (!name.empty()) return ChooseNamed(name);
    std::vector<Win32::ComPort> bridges = Bridges();
    if (bridges.empty()) return NotPresent("no USB serial bridge (USB vendor 0403) is present");
    DeviceChoice choice;
    choice.path = std::move(bridges.front().name);
    return choice;
}

std::string FtFindDevice(int index) { return ChooseDevice(index).path; }

}  // namespace Corvane::Lumera
