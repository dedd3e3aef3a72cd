#include "platform/posix/latency_timer.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/posix/device_discovery.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera {
namespace fs = std::filesystem;
namespace {

// The flag as the flags field has it (int), from the kernel's unsigned constant.
constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);

int SystemOpen(const char* path, int flags) {
    return FdIo::Retry([&] { return ::open(path, flags | O_CLOEXEC); });
}
int SystemGetSerial(int fd, serial_struct* serial) {
    return FdIo::Retry([&] { return ::ioctl(fd, TIOCGSERIAL, serial); });
}
int SystemSetSerial(int fd, const serial_struct* serial) {
    return FdIo::Retry([&] { return ::ioctl(fd, TIOCSSERIAL, serial); });
}

// Sets the flag when it is not set yet. Returns the method and whether this call set it.
LatencyMethod SetLowLatency(int fd, bool& flagSet) {
    const LatencyCalls& calls = LatencySystemCalls();
    serial_struct serial{};
    if (calls.getSerial(fd, &serial) != 0) {
        // No serial driver behind the tty (ENOTTY, EINVAL): nothing to set, and no failure.
        return (errno == ENOTTY || errno == EINVAL) ? LatencyMethod::NotApplicable
                                                     : LatencyMethod::None;
    }
    if (serial.flags & kLowLatency) return LatencyMethod::LowLatencyFlag;
    serial.flags |= kLowLatency;
    if (calls.setSerial(fd, &serial) != 0) return LatencyMethod::None;
    flagSet = true;
    return LatencyMethod::LowLatencyFlag;
}

}  // namespace

LatencyCalls& LatencySystemCalls() {
    static LatencyCalls calls{SystemOpen, SystemGetSerial, SystemSetSerial};
    return calls;
}

std::string TtySysfsDir(int fd, const std::string& sysRoot) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return "";
    const std::string number =
        std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
    std::error_code error;
    const fs::path tty = fs::canonical(fs::path(sysRoot) / "dev" / "char" / number, error);
    return error ? "" : tty.string();  // devices without a sysfs entry, as pseudo-terminals are
}

std::string LatencyTimerPath(int fd, const std::string& sysRoot) {
    const std::string ttyDir = TtySysfsDir(fd, sysRoot);
    if (ttyDir.empty()) return "";
    const fs::path tty(ttyDir);
    std::error_code error;
    for (const fs::path& candidate :
         {tty / "device" / "latency_timer",
          fs::path(sysRoot) / "bus" / "usb-serial" / "devices" / tty.filename() / "latency_timer"}) {
        const fs::path file = fs::canonical(candidate, error);
        if (!error) return file.string();
    }
    return "";
}

LatencyWrite WriteLatencyTimer(const std::string& path, uint8_t milliseconds) {
    UniqueFd fd(LatencySystemCalls().open(path.c_str(), O_WRONLY | O_TRUNC));
    if (!fd.IsOpen()) {
        return (errno == EACCES || errno == EPERM || errno == EROFS) ? LatencyWrite::NotPermitted
                                                                     : LatencyWrite::Failed;
    }
    const std::string text = std::to_string(milliseconds) + "\n";
    const FdIo::Moved written = FdIo::WriteFull(fd.Get(), text.data(), text.size());
    return written.error == 0 && fd.Close() == 0 ? LatencyWrite::Done : LatencyWrite::Failed;
}

int ReadLatencyTimer(const std::string& path) {
    if (path.empty()) return -1;
    const UniqueFd fd(LatencySystemCalls().open(path.c_str(), O_RDONLY));
    if (!fd.IsOpen()) return -1;
    char text[16] = {};
    const FdIo::Moved read = FdIo::ReadFull(fd.Get(), text, sizeof text - 1);
    if (read.error != 0 || read.count == 0) return -1;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value < 0 || value > 255) return -1;
    return static_cast<int>(value);
}

LatencyOutcome SetLatency(int fd, uint8_t /*atMostMs*/, const std::string& sysRoot) {
    LatencyOutcome outcome;
    const std::string path = LatencyTimerPath(fd, sysRoot);
    // The flag first, also where the file could be written (as root): it gives the same 1 ms to
    // every user, and it goes again at closing, where a value written to the file would stay.
    outcome.method = SetLowLatency(fd, outcome.flagSet);
    if (outcome.method != LatencyMethod::LowLatencyFlag && !path.empty()) {
        if (WriteLatencyTimer(path, kShortestLatencyMs) == LatencyWrite::Done)
            outcome.method = LatencyMethod::Sysfs;
        else  // a timer file that could not be written, on a tty without the flag: it stays
            outcome.method = LatencyMethod::None;
    }
    outcome.inForceMs = ReadLatencyTimer(path);
    outcome.usbPacketBytes = UsbPacketBytesOf(TtySysfsDir(fd, sysRoot), sysRoot);
    return outcome;
}

void ClearLowLatency(int fd) {
    const LatencyCalls& calls = LatencySystemCalls();
    serial_struct serial{};
    if (calls.getSerial(fd, &serial) != 0 || !(serial.flags & kLowLatency)) return;
    serial.flags &= ~kLowLatency;
    calls.setSerial(fd, &serial);
}

}  // namespace Corvane::Lumera
