/// @file
/// The serial device the service talks through: why opening it failed, and the USB serial
/// bridges present.
#pragma once

#include <cstdint>
#include <string>

#include "lumera/Export.h"

namespace Corvane::Lumera::Service {

/// Why the service could not open its device, a 32-bit signed value.
enum class EDeviceError : int32_t {
    /// The last opening succeeded, or none has been tried yet.
    None = 0,
    /// No USB serial bridge is present, or the device named does not exist.
    NotPresent = 1,
    /// The device exists but this user may not open it. The remedy: membership of the group
    /// that owns it (dialout as a rule), or the udev rule 60-lumera.rules.
    PermissionDenied = 2,
    /// Another process holds the device (a device is opened by one process at a time).
    Busy = 3,
    /// The file named is not a terminal, so not a serial device.
    NotATerminal = 4,
    /// Any other failure of the opening or of the first line settings; also an instrument that
    /// answers there with an identity the library cannot use (a packet size, maxData, outside
    /// 1 to 502), which DeviceErrorText then names.
    Failed = 5,
};

/// The name of a device error: "None", "NotPresent", ...; "EDeviceError(n)" for a value outside
/// the enumeration.
LUMERA_API std::string ToString(EDeviceError e);

/// One USB serial bridge (USB vendor 0403) as the system shows it; listing one opens nothing.
struct DeviceInfo {
    /// Its device node, such as "/dev/ttyUSB0".
    std::string Path;
    /// Its link under /dev/serial/by-id, which stays the same whichever port it is plugged
    /// into; "" when the system made none.
    std::string ById;
    /// The USB vendor id, four hexadecimal digits ("0403").
    std::string VendorId;
    /// The USB product id, four hexadecimal digits ("6001" for one kind of bridge chip).
    std::string ProductId;
    /// The USB serial number string; "" when the bridge has none. `serial:NUMBER` chooses the
    /// bridge by it wherever a device path is taken.
    std::string SerialNumber;
    /// The USB product string; "" when the bridge has none.
    std::string Product;
    /// The USB manufacturer string; "" when the bridge has none.
    std::string Manufacturer;
    /// Its latency timer in milliseconds, as the driver shows it; -1 when it shows none.
    int32_t LatencyTimerMs = -1;
    /// None when this user may open it; otherwise why not (NotPresent, PermissionDenied).
    EDeviceError Access = EDeviceError::None;
    /// The same in one sentence with the remedy; "" for None.
    std::string AccessText;
    /// True when another process holds it.
    bool Held = false;
    /// The process that holds it, as "process 1234 (lmr)", when the system shows it; "" else.
    std::string HeldBy;
};

}  // namespace Corvane::Lumera::Service
