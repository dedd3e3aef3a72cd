// The latency timer of a USB-serial adapter, which the kernel's FTDI driver exposes as a sysfs
// file of the tty's device.
#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Lumera {

// The latency_timer file of the tty open on `fd`, found from the descriptor's device number
// (<sysRoot>/dev/char/<major>:<minor>/device/latency_timer, or the usb-serial bus entry of the
// same tty), so any path to the device works, also a symbolic link. "" when the device has no
// such file, as a pseudo-terminal has none.
std::string LatencyTimerPath(int fd, const std::string& sysRoot = "/sys");

enum class LatencyWrite {
    Done,
    NotPermitted,  // the file exists but this process may not write it
    Failed,        // the driver refused the value, or the device is gone
};

LatencyWrite WriteLatencyTimer(const std::string& path, uint8_t milliseconds);

}  // namespace Corvane::Lumera
