// The FT_* calls over a Linux tty: a handle owns one open descriptor, its line settings and its
// two timeouts.
#include "platform/ftdi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/latency_timer.h"
#include "platform/serial_io.h"
#include "platform/serial_line.h"

namespace Corvane::Lumera {

struct FtDevice {
    int fd = -1;
    SerialLine::Settings line;
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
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

FT_STATUS OpenFailure(int error) {
    return (error == ENOENT || error == ENXIO || error == ENODEV) ? FT_DEVICE_NOT_FOUND
                                                                  : FT_DEVICE_NOT_OPENED;
}

// Opens, takes for this handle alone, and brings to the state of a fresh device: default line
// settings, empty queues. Returns the descriptor, or -1 with `status` set.
int OpenDevice(const std::string& path, const SerialLine::Settings& line, FT_STATUS& status) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        status = OpenFailure(errno);
        return -1;
    }
    // A second opening of the same device (by this process or another) would interleave two
    // conversations on one wire, so the device is locked; the lock goes with the descriptor.
    // Settings are applied before the flush, so that nothing received before raw mode was set
    // (and perhaps echoed or edited by the line discipline) survives.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || SerialLine::Apply(fd, line) != 0 ||
        SerialLine::FlushBoth(fd) != 0) {
        ::close(fd);
        status = FT_DEVICE_NOT_OPENED;
        return -1;
    }
    status = FT_OK;
    return fd;
}

FT_STATUS ApplyLine(FT_HANDLE handle, const SerialLine::Settings& line) {
    const int error = SerialLine::Apply(handle->fd, line);
    if (error == EINVAL) return FT_INVALID_PARAMETER;
    if (error != 0) return FT_IO_ERROR;
    handle->line = line;
    return FT_OK;
}

bool ValidTransferSize(uint32_t size) { return size >= 64 && size <= 65536 && size % 64 == 0; }

}  // namespace

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) {
    if (handle == nullptr) return FT_INVALID_PARAMETER;
    *handle = nullptr;
    const std::string path = FtFindDevice(deviceNumber);
    if (path.empty()) return FT_DEVICE_NOT_FOUND;

    auto device = std::unique_ptr<FtDevice>(new (std::nothrow) FtDevice);
    if (!device) return FT_OTHER_ERROR;
    FT_STATUS status = FT_OK;
    device->fd = OpenDevice(path, device->line, status);
    if (device->fd < 0) return status;

    OpenHandles& open = Handles();
    std::lock_guard lock(open.mutex);
    open.handles.insert(device.get());
    *handle = device.release();
    return FT_OK;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
    if (handle == nullptr) return FT_INVALID_HANDLE;
    {
        OpenHandles& open = Handles();
        std::lock_guard lock(open.mutex);
        if (open.handles.erase(handle) == 0) return FT_INVALID_HANDLE;
    }
    // close() is not retried on EINTR: on Linux the descriptor is released whatever it returns.
    ::close(handle->fd);
    delete handle;
    return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > kMaxBitRate) return FT_INVALID_BAUD_RATE;
    SerialLine::Settings line = handle->line;
    line.bitRate = baudRate;
    const FT_STATUS status = ApplyLine(handle, line);
    return status == FT_INVALID_PARAMETER ? FT_INVALID_BAUD_RATE : status;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (wordLength != FT_BITS_7 && wordLength != FT_BITS_8) return FT_INVALID_PARAMETER;
    if (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) return FT_INVALID_PARAMETER;
    SerialLine::Settings line = handle->line;
    switch (parity) {
        case FT_PARITY_NONE: line.parity = SerialLine::Parity::None; break;
        case FT_PARITY_ODD: line.parity = SerialLine::Parity::Odd; break;
        case FT_PARITY_EVEN: line.parity = SerialLine::Parity::Even; break;
        default: return FT_INVALID_PARAMETER;
    }
    line.dataBits = wordLength;
    line.twoStopBits = stopBits == FT_STOP_BITS_2;
    return ApplyLine(handle, line);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    handle->readTimeoutMs = readTimeoutMs;
    handle->writeTimeoutMs = writeTimeoutMs;
    return FT_OK;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (latencyMs < 2) return FT_INVALID_PARAMETER;
    const std::string path = LatencyTimerPath(handle->fd);
    if (path.empty()) return FT_OK;  // no adapter timer to set: a pseudo-terminal
    // Without permission the driver's default timer stays: replies arrive a little later, the
    // link works the same.
    return WriteLatencyTimer(path, latencyMs) == LatencyWrite::Failed ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FT_SetUSBParameters(FT_HANDLE handle, uint32_t inTransferSize,
                              uint32_t outTransferSize) {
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
    const SerialIo::Transfer done =
        SerialIo::WriteFor(handle->fd, buffer, size, handle->writeTimeoutMs);
    *written = static_cast<uint32_t>(done.count);
    return done.deviceLost ? FT_IO_ERROR : FT_OK;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t size, uint32_t* received) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (received == nullptr || (buffer == nullptr && size != 0)) return FT_INVALID_PARAMETER;
    *received = 0;
    if (size == 0) return FT_OK;
    const SerialIo::Transfer done =
        SerialIo::ReadFor(handle->fd, buffer, size, handle->readTimeoutMs);
    *received = static_cast<uint32_t>(done.count);
    return done.deviceLost ? FT_IO_ERROR : FT_OK;
}

}  // namespace Corvane::Lumera
