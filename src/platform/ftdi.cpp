// The FT_* calls as every system has them: the handles now open, the checks of the arguments and
// the statuses. The port itself is the backend's (ftdi_port.h).
#include "platform/ftdi.h"

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/device_discovery.h"
#include "platform/device_status.h"
#include "platform/ftdi_port.h"

namespace Corvane::Lumera {

struct FtDevice {
    FtdiPort::Port* port = nullptr;
    FtdiPort::Line line;
};

namespace {

constexpr uint32_t kMaxBitRate = 12'000'000;

// The handles now open, so that a null or closed handle is refused rather than followed.
struct OpenHandles {
    std::mutex mutex;
    std::unordered_set<FtDevice*> handles;
};

// Never destroyed: a thread of the host may still be in a call while the process exits.
OpenHandles& Handles() {
    static auto* open = new OpenHandles;
    return *open;
}

bool IsOpen(FT_HANDLE handle) {
    if (handle == nullptr) return false;
    OpenHandles& open = Handles();
    std::lock_guard lock(open.mutex);
    return open.handles.count(handle) != 0;
}

FT_STATUS ApplyLine(FT_HANDLE handle, const FtdiPort::Line& line) {
    const FT_STATUS status = FtdiPort::SetLine(*handle->port, line);
    if (status == FT_OK) handle->line = line;
    return status;
}

bool ValidTransferSize(uint32_t size) { return size >= 64 && size <= 65536 && size % 64 == 0; }

// Opens the device chosen, or notes why there is none.
FT_STATUS OpenChosen(const DeviceChoice& choice, FT_HANDLE* handle) {
    if (choice.path.empty()) {
        NoteOpenFailure(choice.problem, choice.text);
        return FT_DEVICE_NOT_FOUND;
    }

    auto device = std::unique_ptr<FtDevice>(new (std::nothrow) FtDevice);
    if (!device) return FT_OTHER_ERROR;
    if (const FT_STATUS status = FtdiPort::Open(choice.path, device->line, device->port);
        status != FT_OK)
        return status;

    OpenHandles& open = Handles();
    std::lock_guard lock(open.mutex);
    open.handles.insert(device.get());
    *handle = device.release();
    return FT_OK;
}

}  // namespace

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) {
    if (handle == nullptr) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    return OpenChosen(ChooseDevice(deviceNumber), handle);
}

FT_STATUS FT_OpenNamed(const std::string& name, FT_HANDLE* handle) {
    if (handle == nullptr) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    return OpenChosen(ChooseNamedDevice(name), handle);
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    if (handle == nullptr) return FT_INVALID_HANDLE;
    {
        OpenHandles& open = Handles();
        std::lock_guard lock(open.mutex);
        if (open.handles.erase(handle) == 0) return FT_INVALID_HANDLE;
    }
    FtdiPort::Close(handle->port);
    delete handle;
    return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > kMaxBitRate) return FT_INVALID_BAUD_RATE;
    FtdiPort::Line line = handle->line;
    line.bitRate = baudRate;
    const FT_STATUS status = ApplyLine(handle, line);
    if (status == FT_OK) NoteBitRate(baudRate);
    return status == FT_INVALID_PARAMETER ? FT_INVALID_BAUD_RATE : status;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (wordLength != FT_BITS_7 && wordLength != FT_BITS_8) return FT_INVALID_PARAMETER;
    if (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) return FT_INVALID_PARAMETER;
    FtdiPort::Line line = handle->line;
    switch (parity) {
    case FT_PARITY_NONE: line.parity = FtdiPort::Parity::None; break;
    case FT_PARITY_ODD: line.parity = FtdiPort::Parity::Odd; break;
    case FT_PARITY_EVEN: line.parity = FtdiPort::Parity::Even; break;
    default: return FT_INVALID_PARAMETER;
    }
    line.dataBits = wordLength;
    line.twoStopBits = stopBits == FT_STOP_BITS_2;
    return ApplyLine(handle, line);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    return FtdiPort::SetTimeouts(*handle->port, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (latencyMs < 2) return FT_INVALID_PARAMETER;
    // Whichever way the system allows (or none: the driver's timer then stays, replies arrive
    // later and the link works the same), the call succeeds; what is in force is noted.
    FtdiPort::SetLatencyTimer(*handle->port, latencyMs);
    return FT_OK;
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize, uint32_t outTransferSize) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (!ValidTransferSize(inTransferSize) || !ValidTransferSize(outTransferSize))
        return FT_INVALID_PARAMETER;
    return FT_OK;
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t size, uint32_t* written) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (written == nullptr || (buffer == nullptr && size != 0)) return FT_INVALID_PARAMETER;
    *written = 0;
    if (size == 0) return FT_OK;
    return FtdiPort::Write(*handle->port, buffer, size, *written);
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t size, uint32_t* received) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (received == nullptr || (buffer == nullptr && size != 0)) return FT_INVALID_PARAMETER;
    *received = 0;
    if (size == 0) return FT_OK;
    return FtdiPort::Read(*handle->port, buffer, size, *received);
}

}  // namespace Corvane::Lumera
