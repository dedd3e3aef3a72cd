#include "platform/posix/device_discovery.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/device_choice.h"
#include "platform/posix/device_problem.h"
#include "platform/posix/latency_timer.h"
#include "platform/posix/system_root.h"

namespace Corvane::Lumera {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFtdiVendor = "0403";

// The first line of a sysfs attribute, without its newline; "" when there is none.
std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// The USB device a sysfs device sits on: the nearest ancestor that has an idVendor file (the
// interface and the port below it have none). Empty when there is none, as for a built-in
// serial port.
fs::path UsbDeviceOf(const fs::path& device, const fs::path& stop) {
    std::error_code error;
    for (fs::path dir = device; !dir.empty() && dir != stop; dir = dir.parent_path()) {
        if (fs::exists(dir / "idVendor", error)) return dir;
        if (dir == dir.parent_path()) break;
    }
    return {};
}

// A path with its symbolic links resolved, or "" when it does not lead to an existing file.
std::string Resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                      &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The link in <devRoot>/serial/by-id that leads to `path` (resolved), or "".
std::string ByIdLink(const std::string& devRoot, const std::string& resolved) {
    if (resolved.empty()) return "";
    std::error_code error;
    for (fs::directory_iterator it(fs::path(devRoot) / "serial" / "by-id", error), end;
         !error && it != end; it.increment(error)) {
        if (Resolved(it->path().string()) == resolved) return it->path().string();
    }
    return "";
}

int LatencyOf(const fs::path& sysRoot, const std::string& name) {
    std::error_code error;
    for (const fs::path& candidate :
         {sysRoot / "class" / "tty" / name / "device" / "latency_timer",
          sysRoot / "bus" / "usb-serial" / "devices" / name / "latency_timer"}) {
        if (fs::exists(candidate, error)) return ReadLatencyTimer(candidate.string());
    }
    return -1;
}

// The name of the driver a sysfs device is bound to; "" when it has none.
std::string DriverOf(const fs::path& device) {
    std::error_code error;
    const fs::path driver = fs::read_symlink(device / "driver", error);
    return error ? "" : driver.filename().string();
}

// The bulk-in endpoint's packet size of a USB interface, or 0: wMaxPacketSize is hexadecimal.
int BulkInPacketOf(const fs::path& interface) {
    std::error_code error;
    for (fs::directory_iterator it(interface, error), end; !error && it != end; it.increment(error)) {
        const fs::path ep = it->path();
        if (ep.filename().string().rfind("ep_", 0) != 0) continue;
        if (FirstLine(ep / "type") != "Bulk" || FirstLine(ep / "direction") != "in") continue;
        const std::string size = FirstLine(ep / "wMaxPacketSize");
        char* stop = nullptr;
        const long bytes = std::strtol(size.c_str(), &stop, 16);
        if (!size.empty() && *stop == '\0' && bytes > 0 && bytes <= 1024) return static_cast<int>(bytes);
    }
    return 0;
}

}  // namespace

std::vector<std::string> FindFtdiTtys(const std::string& sysRoot) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return names;
    for (fs::directory_iterator it(root / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code noDevice;  // a virtual terminal has none
        const fs::path device = fs::canonical(it->path() / "device", noDevice);
        if (noDevice) continue;
        const fs::path usb = UsbDeviceOf(device, root);
        if (!usb.empty() && FirstLine(usb / "idVendor") == kFtdiVendor)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

int UsbPacketBytesOf(const std::string& ttyDir, const std::string& sysRoot) {
    if (ttyDir.empty()) return 0;
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return 0;
    const fs::path port = fs::canonical(fs::path(ttyDir) / "device", error);
    if (error) return 0;
    const fs::path usb = UsbDeviceOf(port, root);
    if (usb.empty() || FirstLine(usb / "idVendor") != kFtdiVendor) return 0;
    // Its packets carry two status bytes first only under the FTDI driver.
    const std::string driver = DriverOf(port);
    if (!driver.empty() && driver != "ftdi_sio") return 0;
    if (const int bytes = BulkInPacketOf(port.parent_path())) return bytes;
    const std::string product = FirstLine(usb / "idProduct");
    if (product == "6001" || product == "6015") return 64;
    if (product == "6014") return 512;
    return 0;
}

std::vector<BridgeInfo> ListBridges(const std::string& sysRoot, const std::string& devRoot) {
    std::vector<BridgeInfo> bridges;
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return bridges;
    for (const std::string& name : FindFtdiTtys(sysRoot)) {
        BridgeInfo bridge;
        bridge.name = name;
        bridge.path = devRoot + "/" + name;
        std::error_code noDevice;
        const fs::path device = fs::canonical(root / "class" / "tty" / name / "device", noDevice);
        const fs::path usb = noDevice ? fs::path() : UsbDeviceOf(device, root);
        if (usb.empty()) continue;  // gone since it was listed
        bridge.vendorId = FirstLine(usb / "idVendor");
        bridge.productId = FirstLine(usb / "idProduct");
        bridge.serial = FirstLine(usb / "serial");
        bridge.product = FirstLine(usb / "product");
        bridge.manufacturer = FirstLine(usb / "manufacturer");
        bridge.latencyMs = LatencyOf(root, name);
        const std::string resolved = Resolved(bridge.path);
        bridge.byId = ByIdLink(devRoot, resolved);
        // Whether this user may open it, from the permissions alone: a listing opens nothing.
        int refused = 0;
        if (resolved.empty()) {
            bridge.problem = DeviceProblem::NotPresent;
        } else if (::faccessat(AT_FDCWD, resolved.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
            refused = errno;
            bridge.problem = ProblemOfError(refused);
        }
        bridge.problemText = DescribeProblem(bridge.problem, bridge.path, refused);
        bridge.holder = resolved.empty() ? "" : LockHolder(resolved);
        bridge.held = !bridge.holder.empty();
        bridges.push_back(std::move(bridge));
    }
    return bridges;
}

// The FTDI bridges present, as resolved device paths.
std::vector<std::string> BridgeDevicePaths() {
    std::vector<std::string> paths;
    const std::string devRoot = DevRoot();
    for (const std::string& name : FindFtdiTtys(SysfsRoot())) {
        std::string path = Resolved(devRoot + "/" + name);
        if (!path.empty()) paths.push_back(std::move(path));
    }
    return paths;
}

DeviceChoice BridgeWithSerial(const std::string& number) {
    for (const BridgeInfo& bridge : ListBridges(SysfsRoot(), DevRoot())) {
        if (bridge.serial != number) continue;
        DeviceChoice choice;
        choice.path = Resolved(bridge.path);
        if (!choice.path.empty()) return choice;
        return NotPresent(bridge.path + " (serial number " + number + ") is not present");
    }
    return NotPresent("no USB serial bridge with serial number " + number + " is present");
}

DeviceChoice DeviceAtPath(const std::string& name) {
    DeviceChoice choice;
    choice.path = Resolved(name);
    if (choice.path.empty()) {
        // A path in a folder this user may not search exists for all we know: say so.
        const int error = errno;
        if (ProblemOfError(error) == DeviceProblem::NotPresent)
            return NotPresent(name + " is not present");
        choice.problem = ProblemOfError(error);
        choice.text = DescribeProblem(choice.problem, name, error);
    }
    return choice;
}

std::vector<BridgeInfo> ListBridges() { return ListBridges(SysfsRoot(), DevRoot()); }

}  // namespace Corvane::Lumera
