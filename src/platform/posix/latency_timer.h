// The latency timer on Linux. The kernel's FTDI driver shows it as the latency_timer file of
// the tty's device in sysfs, which only root may write; any process that may open the tty may
// instead set the tty's low-latency flag (TIOCSSERIAL), and the driver then runs the timer at
// 1 ms, the shortest it has, and shows 1 in that file.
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

// The sysfs folder of the tty open on `fd` (<sysRoot>/dev/char/<major>:<minor>, links
// resolved), or "" when it has none.
std::string TtySysfsDir(int fd, const std::string& sysRoot);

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

// The timer SetLatency asks for: the shortest the FTDI driver has, the one its low-latency
// flag gives.
inline constexpr uint8_t kShortestLatencyMs = 1;

// Sets the latency timer of the tty open on `fd` as short as the driver has it, the same for
// every user: the low-latency flag first (read first, so that only that one bit changes), which
// any user may set and which the driver undoes at closing (ClearLowLatency); where the tty has
// no such flag or refuses it, kShortestLatencyMs written to the latency_timer file where this
// process may write it. A timer shorter than that is never asked for, so `atMostMs` (2 to 255,
// what the caller can live with) only bounds the request. A device without either (ENOTTY or
// EINVAL from TIOCGSERIAL, as on a pseudo-terminal) is not an error. Then reads back what is in
// force, and which bridge the device is (UsbPacketBytesOf).
LatencyOutcome SetLatency(int fd, uint8_t atMostMs, const std::string& sysRoot);

// Clears the low-latency flag again, changing no other flag (at closing, when SetLatency set it).
void ClearLowLatency(int fd);

}  // namespace Corvane::Lumera
