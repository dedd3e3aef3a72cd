// Our stand-in for the USB-serial bridge driver: the FT_* calls the link uses, over Linux serial
// ports (the kernel's FTDI driver gives /dev/ttyUSB*; a pseudo-terminal works the same way).
//
// Device index 0 is the first FTDI device present, found in sysfs (ttys whose USB vendor is
// 0x0403, in name order), unless the host has named a device path with FtSetDevicePath.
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

// Names the device that index 0 opens (for instance a pseudo-terminal); an empty path goes back
// to looking for the first FTDI device in sysfs. Read at each FT_Open.
void FtSetDevicePath(const std::string& path);
std::string FtDevicePath();

// The path that index 0 opens now, or "" when there is none.
std::string FtFindDevice(int index);

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate);
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs);
FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize,
                              uint32_t outTransferSize);
// Waits until all `size` bytes are written or the write timeout expires; `written` tells how many.
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t size, uint32_t* written);
// Waits until `size` bytes have arrived or the read timeout expires; `received` tells how many.
// A timeout is not an error: the call returns FT_OK with the bytes it got.
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t size, uint32_t* received);

}  // namespace Corvane::Lumera
