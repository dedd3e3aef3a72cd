#include "platform/device_discovery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/ftdi.h"

namespace Corvane::Lumera {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFtdiVendor = "0403";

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

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string FirstWord(const fs::path& file) {
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

// The vendor id of the USB device a sysfs device sits on: the nearest ancestor that has an
// idVendor file (the interface and the port below it have none). "" when there is none, as for
// a built-in serial port.
std::string UsbVendorOf(const fs::path& device, const fs::path& stop) {
    std::error_code error;
    for (fs::path dir = device; !dir.empty() && dir != stop; dir = dir.parent_path()) {
        const fs::path vendor = dir / "idVendor";
        if (fs::exists(vendor, error)) return FirstWord(vendor);
        if (dir == dir.parent_path()) break;
    }
    return "";
}

// A path with its symbolic links resolved, or "" when it does not lead to an existing file.
std::string Resolved(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                      &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the two digit runs by value: skip leading zeros, then the longer run is
            // the larger number, and runs of equal length compare digit by digit.
            while (i < a.size() && a[i] == '0') ++i;
            while (j < b.size() && b[j] == '0') ++j;
            const std::size_t startA = i;
            const std::size_t startB = j;
            while (i < a.size() && IsDigit(a[i])) ++i;
            while (j < b.size() && IsDigit(b[j])) ++j;
            const std::string_view runA(a.data() + startA, i - startA);
            const std::string_view runB(b.data() + startB, j - startB);
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (runA != runB) return runA < runB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) return (a.size() - i) < (b.size() - j);
    return a < b;  // equal by value ("tty01" and "tty1"): any fixed order will do
}

std::vector<std::string> FindFtdiTtys(const std::string& sysRoot) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path root = fs::canonical(sysRoot, error);
    if (error) return names;
    for (fs::directory_iterator it(root / "class" / "tty", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code noDevice;  // a virtual terminal has none
        const fs::path device = fs::canonical(it->path() / "device", noDevice);
        if (!noDevice && UsbVendorOf(device, root) == kFtdiVendor)
            names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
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

std::string FtFindDevice(int index) {
    if (index < 0) return "";
    std::vector<std::string> devices;
    const std::string named = FtDevicePath();
    // A named path takes index 0 even when it does not exist now: the host asked for that
    // device, and opening some other one in its place would be a surprise.
    if (!named.empty()) {
        if (index == 0) return Resolved(named);
        devices.push_back(Resolved(named));
    }
    for (const std::string& name : FindFtdiTtys()) {
        std::string path = Resolved("/dev/" + name);
        if (path.empty() || (!devices.empty() && path == devices.front())) continue;
        devices.push_back(std::move(path));
    }
    const auto at = static_cast<std::size_t>(index);
    return at < devices.size() ? devices[at] : std::string();
}

}  // namespace Corvane::Lumera
