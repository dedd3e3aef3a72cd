// Our stand-in for the USB-serial bridge driver: the FT_* calls the link uses, over the system's
// serial ports. ftdi.cpp implements them for every system over the port of each backend
// (ftdi_port.h): posix/ftdi.cpp over Linux ttys (the kernel's FTDI driver gives /dev/ttyUSB*; a
// pseudo-terminal works the same way), win32/ftdi.cpp over COM ports (the bridge's virtual COM
// port driver gives COMn).
//
// Devices. Index 0 is the device the host named with FtSetDevicePath when there is one,
// otherwise the first FTDI device present, found in sysfs or SetupAPI (ports whose USB vendor is
// 0x0403, in natural name order: ttyUSB2 before ttyUSB10, COM2 before COM10). The following
// indexes are the next FTDI devices. On Linux a named path is resolved (symbolic links followed,
// so /dev/serial/by-id links work) at each FT_Open, so a link that is re-pointed between two
// openings opens the new target; on Windows a name is a port such as "COM7" (or "\\.\COM7").
// A name "serial:NUMBER" is the FTDI bridge with that USB serial number, looked up at each
// FT_Open.
//
// Results. Every call returns FT_OK or one of the statuses below:
//   FT_INVALID_HANDLE     a null handle, or one already closed;
//   FT_DEVICE_NOT_FOUND   no device at that index, or the named path does not exist;
//   FT_DEVICE_NOT_OPENED  the device exists but cannot be used: no permission, not a terminal,
//                         or already open (a device is opened by one handle at a time: each
//                         handle takes its flock and puts the tty in exclusive mode, and a
//                         tty another process holds in exclusive mode is busy too);
//                         each failed FT_Open notes which (CurrentDeviceStatus in
//                         device_status.h), with the remedy in words;
//   FT_IO_ERROR           the device failed or went away (unplugged, pseudo-terminal closed);
//   FT_INVALID_PARAMETER  an argument outside the values listed here, or a null pointer;
//   FT_INVALID_BAUD_RATE  a bit rate of 0 or above 12 Mbit/s, or one the device refuses.
//
// A freshly opened device runs at 9600 bit/s, 8N1, raw bytes, no flow control, with empty
// receive and transmit queues and both timeouts 0. FT_Close puts back the terminal settings the
// device had before FT_Open. Calls on one handle must not overlap (the
// caller holds its own lock); FtSetDevicePath and FtDevicePath may be called from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace Corvane::Lumera {

using FT_STATUS = uint32_t;
struct FtDevice;
using FT_HANDLE = FtDevice*;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_OTHER_ERROR = 18,
};

// Data characteristics, as the driver's values.
enum : uint8_t { FT_BITS_8 = 8, FT_BITS_7 = 7 };
enum : uint8_t { FT_STOP_BITS_1 = 0, FT_STOP_BITS_2 = 2 };
enum : uint8_t { FT_PARITY_NONE = 0, FT_PARITY_ODD = 1, FT_PARITY_EVEN = 2 };

// Names the device that index 0 opens (for instance a pseudo-terminal, or a symbolic link to
// one); an empty path goes back to looking for the first FTDI device in sysfs. Read at each
// FT_Open. A named path that does not exist makes index 0 not found; it does not fall back.
void FtSetDevicePath(const std::string& path);
std::string FtDevicePath();

// The device path that FT_Open(index) would open now (symbolic links resolved), or "" when
// there is none.
std::string FtFindDevice(int index);

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle);
// Opens the device `name` stands for, as a named device of FtSetDevicePath would be found (a
// path, a link, "serial:NUMBER"), but without naming it for index 0; "" opens the first FTDI
// device present. For an owner of a link that chooses its own device.
FT_STATUS FT_OpenNamed(const std::string& name, FT_HANDLE* handle);
// Closes the device and frees the handle, which is invalid afterwards.
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate);
// Word length FT_BITS_7 or FT_BITS_8, FT_STOP_BITS_1 or FT_STOP_BITS_2, and a parity value.
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity);
// How long FT_Read and FT_Write wait, in milliseconds. 0 means no waiting: a read takes what
// has already arrived, a write what fits at once.
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
// 2 to 255 ms, the longest timer the caller accepts. On Windows the driver's own setting stays
// (a process cannot change it) and is noted as it shows. On Linux the timer set is the shortest
// the driver has, 1 ms, the same for every user: the tty's low-latency flag, which any user who may open
// the tty may set and which runs the driver's timer at 1 ms (FT_Close clears the flag again);
// where the tty has no such flag, 1 written to the kernel driver's latency_timer file where
// this process may write it. A device with neither (a pseudo-terminal), or that refuses both,
// keeps its own timer and the call still succeeds: the timer only tunes how soon short replies
// arrive. The value in force afterwards, and the bridge's USB packet size, are noted in
// CurrentDeviceStatus.
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs);
// Transfer sizes from 64 to 65536 bytes in steps of 64. Accepted and checked; the kernel
// driver chooses its own transfer sizes.
FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize,
                              uint32_t outTransferSize);
// Waits until all `size` bytes are written or the write timeout expires; `written` tells how many.
// A timeout is not an error: the call returns FT_OK with the count written.
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t size, uint32_t* written);
// Waits until `size` bytes have arrived or the read timeout expires; `received` tells how many.
// A timeout is not an error: the call returns FT_OK with the bytes it got. A device that goes
// away makes both calls return FT_IO_ERROR at once, with the count moved so far.
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t size, uint32_t* received);

}  // namespace Corvane::Lumera
