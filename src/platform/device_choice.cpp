// Which device FT_Open opens, as every system chooses it: the device the host named takes index
// 0, the FTDI bridges present follow in natural order; the system's half is device_choice.h.
#include "platform/device_choice.h"

#include <mutex>
#include <string_view>
#include <utility>

#include "platform/ftdi.h"

namespace Corvane::Lumera {
namespace {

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

// The device a named path or "serial:NUMBER" stands for now.
DeviceChoice ChooseNamed(const std::string& named) {
    if (named.compare(0, kSerialPrefix.size(), kSerialPrefix) == 0) {
        const std::string number = named.substr(kSerialPrefix.size());
        if (!number.empty()) return BridgeWithSerial(number);
        return NotPresent("\"serial:\" names no serial number (serial:NUMBER)");
    }
    return DeviceAtPath(named);
}

}  // namespace

DeviceChoice NotPresent(std::string text) {
    DeviceChoice choice;
    choice.problem = DeviceProblem::NotPresent;
    choice.text = std::move(text);
    return choice;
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
    // A named device takes index 0 even when it is not there now: the host asked for that
    // device, and opening some other one in its place would be a surprise. It is not counted
    // again among the bridges.
    std::vector<std::string> devices;
    std::string namedPath;
    if (!named.empty()) {
        DeviceChoice choice = ChooseNamed(named);
        if (index == 0) return choice;
        namedPath = choice.path;
    }
    for (std::string& path : BridgeDevicePaths()) {
        if (path != namedPath) devices.push_back(std::move(path));
    }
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
    std::vector<std::string> bridges = BridgeDevicePaths();
    if (bridges.empty()) return NotPresent("no USB serial bridge (USB vendor 0403) is present");
    DeviceChoice choice;
    choice.path = std::move(bridges.front());
    return choice;
}

std::string FtFindDevice(int index) { return ChooseDevice(index).path; }

}  // namespace Corvane::Lumera
