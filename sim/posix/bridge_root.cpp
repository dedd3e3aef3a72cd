#include "bridge_root.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <tuple>
#include <vector>

namespace Corvane::Lumera::Sim {
namespace fs = std::filesystem;
namespace {

// What the system shows of each chip: its USB ids and strings, its speed and its bulk packet.
struct ChipLook {
    const char* productId;
    const char* bcdDevice;
    const char* product;
    const char* speed;       // Mbit/s, as sysfs gives it
    const char* packetHex;   // wMaxPacketSize of the bulk endpoints
};

ChipLook LookOf(const BridgeChip& chip) {
    if (chip.packetBytes == kHighSpeedBridge.packetBytes) return {"6014", "0900", "Single RS232-HS", "480", "0200"};
    return {"6001", "0600", "FT232R USB UART", "12", "0040"};
}

constexpr const char* kManufacturer = "FTDI";
constexpr const char* kSerial = "LMRSIM01";
constexpr const char* kTty = "ttyUSB0";
constexpr const char* kUsbDevice = "devices/pci0000:00/0000:00:14.0/usb1/1-1";

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file);
    out << text << '\n';
    if (!out.flush()) throw std::system_error(EIO, std::generic_category(), "write " + file.string());
}

void Link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// Replaces `link` by one to `target` in one step, so an opener meets the old or the new one.
void Repoint(const fs::path& target, const fs::path& link) {
    const fs::path next = link.string() + ".new";
    std::error_code ignored;
    fs::remove(next, ignored);
    fs::create_symlink(target, next);
    fs::rename(next, link);
}

// The immutable attribute of a file: set, so that not even root may write it; cleared before
// the file is removed. False when the file system or the process's rights do not allow it.
bool SetImmutable(const fs::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

std::string PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lmr-sim-root-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) Fail("mkdtemp");
    return name.data();
}

}  // namespace

BridgeRoot::BridgeRoot(const BridgeSettings& bridge, bool fixedLatency, const std::string& dir)
    : fixed_(fixedLatency), latency_(bridge.latency) {
    if (dir.empty()) {
        root_ = PrivateFolder();
        madeDir_ = true;
    } else {
        root_ = fs::absolute(dir).lexically_normal().string();
        fs::create_directories(root_);
        if (!fs::is_empty(root_)) throw std::system_error(ENOTEMPTY, std::generic_category(), root_);
    }
    try {
        const ChipLook look = LookOf(bridge.chip);
        const fs::path sys = fs::path(root_) / "sys";
        const fs::path usb = sys / kUsbDevice;
        Write(usb / "idVendor", "0403");
        Write(usb / "idProduct", look.productId);
        Write(usb / "bcdDevice", look.bcdDevice);
        Write(usb / "manufacturer", kManufacturer);
        Write(usb / "product", look.product);
        Write(usb / "serial", kSerial);
        Write(usb / "speed", look.speed);
        const fs::path interface = usb / "1-1:1.0";
        Write(interface / "bInterfaceNumber", "00");
        for (const auto& [name, address, direction] :
             {std::tuple{"ep_81", "81", "in"}, std::tuple{"ep_02", "02", "out"}}) {
            Write(interface / name / "bEndpointAddress", address);
            Write(interface / name / "type", "Bulk");
            Write(interface / name / "direction", direction);
            Write(interface / name / "wMaxPacketSize", look.packetHex);
        }
        fs::create_directories(sys / "bus" / "usb" / "drivers" / "ftdi_sio");
        fs::create_directories(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio");
        Link(fs::relative(sys / "bus" / "usb" / "drivers" / "ftdi_sio", interface), interface / "driver");
        const fs::path port = interface / kTty;
        Write(port / "port_number", "0");
        Write(port / "latency_timer", std::to_string(bridge.latency.count()));
        Link(fs::relative(sys / "bus" / "usb-serial" / "drivers" / "ftdi_sio", port), port / "driver");
        Link(fs::relative(port, sys / "bus" / "usb-serial" / "devices"), sys / "bus" / "usb-serial" / "devices" / kTty);
        const fs::path tty = port / "tty" / kTty;
        Write(tty / "dev", "");  // filled in at each plug
        Link("../..", tty / "device");
        Link(fs::relative(tty, sys / "class" / "tty"), sys / "class" / "tty" / kTty);
        fs::create_directories(sys / "dev" / "char");

        const fs::path dev = fs::path(root_) / "dev";
        fs::create_directories(dev);
        Link(std::string("../../") + kTty, ById());
        if (fixed_) {
            fs::permissions(LatencyFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            SetImmutable(LatencyFile(), true);  // where it cannot, root may still write it
        }
    } catch (...) {
        std::error_code ignored;
        if (madeDir_) fs::remove_all(root_, ignored);
        throw;
    }
}

BridgeRoot::~BridgeRoot() {
    std::error_code ignored;
    if (fixed_) SetImmutable(LatencyFile(), false);
    if (madeDir_) {
        fs::remove_all(root_, ignored);
    } else {
        fs::remove_all(fs::path(root_) / "sys", ignored);
        fs::remove_all(fs::path(root_) / "dev", ignored);
    }
}

std::string BridgeRoot::DevicePath() const { return (fs::path(root_) / "dev" / kTty).string(); }

std::string BridgeRoot::ById() const {
    const fs::path usb = fs::path(root_) / "sys" / kUsbDevice;
    std::ifstream in(usb / "product");
    std::string product;
    std::getline(in, product);
    for (char& c : product) {
        if (c == ' ') c = '_';
    }
    return (fs::path(root_) / "dev" / "serial" / "by-id" /
            (std::string("usb-") + kManufacturer + "_" + product + "_" + kSerial + "-if00-port0"))
        .string();
}

std::string BridgeRoot::LatencyFile() const {
    return (fs::path(root_) / "sys" / kUsbDevice / "1-1:1.0" / kTty / "latency_timer").string();
}

void BridgeRoot::PointTo(const std::string& slavePath) {
    Unpoint();
    struct stat info {};
    if (::stat(slavePath.c_str(), &info) != 0) Fail("stat pseudo-terminal");
    const fs::path sys = fs::path(root_) / "sys";
    const fs::path tty = sys / kUsbDevice / "1-1:1.0" / kTty / "tty" / kTty;
    const std::string number = std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    Write(tty / "dev", number);
    charEntry_ = (sys / "dev" / "char" / number).string();
    fs::create_symlink(fs::relative(tty, sys / "dev" / "char"), charEntry_);
    Repoint(slavePath, DevicePath());
}

void BridgeRoot::Unpoint() {
    std::error_code ignored;
    fs::remove(DevicePath(), ignored);
    if (!charEntry_.empty()) fs::remove(charEntry_, ignored);
    charEntry_.clear();
}

std::chrono::milliseconds BridgeRoot::LatencyMs() {
    struct stat info {};
    const std::string file = LatencyFile();
    if (::stat(file.c_str(), &info) != 0) return latency_;
    // Its change time is as fine as the file system keeps it; the size tells two writes apart
    // within one tick of a coarse clock.
    if (info.st_ctim.tv_sec == seen_.tv_sec && info.st_ctim.tv_nsec == seen_.tv_nsec && info.st_size == seenSize_)
        return latency_;
    seen_ = info.st_ctim;
    seenSize_ = info.st_size;
    std::ifstream in(file);
    int ms = 0;
    // As the driver takes it: a number of milliseconds; the chip counts 0 as 1.
    if (in >> ms && ms >= 0 && ms <= kMaxLatencyMs) latency_ = std::chrono::milliseconds(std::max(ms, kMinLatencyMs));
    return latency_;
}

}  // namespace Corvane::Lumera::Sim
