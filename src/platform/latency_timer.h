// The latency timer of a USB serial bridge: how long the bridge holds a partly filled USB packet
// before handing it to the host. Each backend sets it the way its system allows
// (posix/latency_timer.h, win32/latency_timer.h) and tells what is in force in these terms.
#pragma once

namespace Corvane::Lumera {

enum class LatencyMethod {
    None,            // neither way worked: the driver's timer stays (16 ms on FTDI bridges)
    Sysfs,           // the tty has no low-latency flag; 1 ms was written to the latency_timer file
    LowLatencyFlag,  // the tty's low-latency flag was set (or was already): 1 ms
    NotApplicable,   // the device has neither (a pseudo-terminal): nothing to set
    DriverSetting,   // the driver's own setting stays, as the system shows it; a process cannot
                     // change it (Windows: the port's advanced settings)
};

struct LatencyOutcome {
    LatencyMethod method = LatencyMethod::None;
    int inForceMs = -1;     // what the system shows now; -1 when it shows nothing
    bool flagSet = false;   // this call set the low-latency flag (ClearLowLatency undoes it)
    // The bridge's bulk-in USB packet, status bytes included (64 or 512 on FTDI chips), as the
    // system describes the device; 0 when it is no known bridge (or the system does not say).
    int usbPacketBytes = 0;
};

}  // namespace Corvane::Lumera
