// A system tree under which the simulator's pseudo-terminal looks like a USB serial bridge:
// <root>/sys and <root>/dev laid out as the kernel and udev lay them out for an FTDI chip (the
// USB device with its vendor, product and serial number, the interface bound to ftdi_sio with
// its bulk endpoints, the tty with its latency_timer file, /dev/ttyUSB0 and its by-id link). A
// library pointed at it (LUMERA_SYSTEM_ROOT=<root>) finds, opens and tunes the simulator as it
// would the real chip.
//
// The latency_timer file is the bridge's timer, as the driver's file is: it starts at the
// bridge's setting, and what a host writes into it is the timer from then on (LatencyMs).
// Fixed, nobody may write it (mode 0444, and immutable where the process may make it so, as
// root): the timer of a user who may neither write the file nor set the low-latency flag.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <string>

#include "usb_bridge.h"

namespace Corvane::Lumera::Sim {

class BridgeRoot {
public:
    // Lays the tree out in `dir` (created; it must be empty or not exist), or in a new private
    // folder ($TMPDIR or /tmp)/lmr-sim-root-XXXXXX when `dir` is "". Throws
    // std::system_error or std::filesystem::filesystem_error when it cannot.
    BridgeRoot(const BridgeSettings& bridge, bool fixedLatency, const std::string& dir = "");
    // Removes the tree (and the folder when it made it).
    ~BridgeRoot();
    BridgeRoot(const BridgeRoot&) = delete;
    BridgeRoot& operator=(const BridgeRoot&) = delete;

    const std::string& Path() const { return root_; }
    std::string DevicePath() const;  // <root>/dev/ttyUSB0
    std::string ById() const;        // its link in <root>/dev/serial/by-id
    std::string LatencyFile() const;

    // Makes <root>/dev/ttyUSB0 and the tty's /sys/dev/char entry lead to the pseudo-terminal
    // slave `slavePath` (at each plug); Unpoint removes both (unplugged, the bridge is gone).
    void PointTo(const std::string& slavePath);
    void Unpoint();

    // The timer the latency_timer file holds now (re-read when the file changed); the last
    // good value while it holds none.
    std::chrono::milliseconds LatencyMs();

private:
    std::string root_;
    bool madeDir_ = false;
    bool fixed_ = false;
    std::string charEntry_;  // the /sys/dev/char link made by PointTo, or ""
    std::chrono::milliseconds latency_;
    timespec seen_{};        // the file's change time when last read
    off_t seenSize_ = -1;
};

}  // namespace Corvane::Lumera::Sim
