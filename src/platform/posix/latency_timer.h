// The latency timer on Linux. The kernel's FTDI driver shows it as the latency_timer file of
// the tty's device in sysfs, which only root may write; any process that may open the tty may
// instead set the tty's low-latency flag (TIOCSSERIAL), and the driver then runs the timer at
// 1 ms and shows 1 in that file.
#pragma once

#include <linux/serial.h>

#include <cstdint>
#include <string>

#include "platform/latency_timer.h"

namespace Corvane::Lumera {

// The latency_timer file of the tty open on `fd`, found from the descriptor's device number
// (<sysRoot>/dev/char/<major>:<minor>/device/latency_timer, or the usb-serial bus entry of the
// same tty), so any path to the device works, also a symbolic link. "" when the device has no
// such file, as a pseudo-terminal has none.
std::string LatencyTimerPath(int fd, const std::string& sysRoot);

// The system calls the latency code makes, in a table that a test may replace to record them
// or to make them fail. Each returns what the system call returns (-1 with errno set).
struct LatencyCalls {
    int (*open)(const char* path, int flags);
    int (*getSerial)(int fd, serial_struct* serial);        // ioctl TIOCGSERIAL
    int (*setSerial)(int fd, const serial_struct* serial);  // ioctl TIOCSSERIAL
};
LatencyCalls& LatencySystemCalls();

enum class LatencyWrite {
    Done,
    NotPermitted,  // the file exists but this process may not write it
    Failed,        // the driver refused the value, or the device is gone
};
LatencyWrite WriteLatencyTimer(const std::string& path, uint8_t milliseconds);

// The value a latency_timer file shows, in milliseconds; -1 when it cannot be read.
int ReadLatencyTimer(const std::string& path);

// Sets the latency timer of the tty open on `fd`: the latency_timer file where this process may
// write it; otherwise the low-latency flag, read first so that only that one bit changes. A
// device without either (ENOTTY or EINVAL from TIOCGSERIAL, as on a pseudo-terminal) is not an
// error. Then reads back what is in force.
LatencyOutcome SetLatency(int fd, uint8_t milliseconds, const std::string& sysRoot);

// Clears the low-latency flag again, changing no other flag (at closing, when SetLatency set it).
void ClearLowLatency(int fd);

}  // namespace Corvane::Lumera
