// The FT_* calls over a Linux tty: a handle owns one open descriptor, its line settings and its
// two timeouts.
#include "platform/ftdi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/device_discovery.h"
#include "platform/device_status.h"
#include "platform/posix/device_problem.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/latency_timer.h"
#include "platform/posix/serial_io.h"
#include "platform/posix/serial_line.h"
#include "platform/posix/system_root.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera {

struct FtDevice {
    int fd = -1;
    SerialLine::Saved original{};  // the terminal settings before the opening, put back at closing
    bool lowLatencySet = false;     // FT_SetLatencyTimer set the tty's low-latency flag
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

// Unix98 pseudo-terminal slaves have majors 136 to 143.
bool IsPseudoTerminal(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
           major(info.st_rdev) <= 143;
}

// Records why the opening failed, and returns its status.
FT_STATUS Refuse(DeviceProblem problem, const std::string& path, int error) {
    NoteOpenFailure(problem, DescribeProblem(problem, path, error));
    return problem == DeviceProblem::NotPresent ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
}

// Opens, takes for this handle alone, keeps the terminal settings it had, and brings it to the
// state of a fresh device: default line settings, empty queues.
FT_STATUS OpenDevice(const std::string& path, FtDevice& device) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        const int error = errno;
        return Refuse(ProblemOfError(error), path, error);
    }
    if (!::isatty(fd.Get())) return Refuse(DeviceProblem::NotATerminal, path, ENOTTY);
    // A second opening of the same device (by this process or another) would interleave two
    // conversations on one wire, so the device is locked; the lock goes with the descriptor.
    if (FdIo::Retry([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        const int error = errno;
        return Refuse(error == EWOULDBLOCK ? DeviceProblem::Busy : DeviceProblem::Failed, path, error);
    }
    // A program that holds the tty without a lock may have put it in exclusive mode (terminal
    // programs do), which makes open() fail with EBUSY; root opens it all the same, so the mode
    // is asked for too. Not on a pseudo-terminal: its mode outlives the program that set it for
    // as long as the other side is open (a simulator's), so it tells nothing there.
    if (bool exclusive = false;
        !IsPseudoTerminal(fd.Get()) && SerialLine::Exclusive(fd.Get(), exclusive) == 0 && exclusive)
        return Refuse(DeviceProblem::Busy, path, EBUSY);
    if (const int error = SerialLine::Save(fd.Get(), device.original))
        return Refuse(DeviceProblem::Failed, path, error);
    // Settings are applied before the flush, so that nothing received before raw mode was set
    // (and perhaps echoed or edited by the line discipline) survives.
    int error = SerialLine::Apply(fd.Get(), device.line);
    if (error == 0) error = SerialLine::FlushBoth(fd.Get());
    if (error != 0) {
        SerialLine::Restore(fd.Get(), device.original);
        return Refuse(DeviceProblem::Failed, path, error);
    }
    // While this handle holds it, no other process opens it, locking or not (root excepted,
    // who sees the mode above). A tty that refuses the mode is used all the same.
    SerialLine::SetExclusive(fd.Get(), true);
    device.fd = fd.Release();
    NoteOpened(path);
    return FT_OK;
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

namespace {

// Opens the device chosen, or notes why there is none.
FT_STATUS OpenChosen(const DeviceChoice& choice, FT_HANDLE* handle) {
    if (choice.path.empty()) {
        NoteOpenFailure(choice.problem, choice.text);
        return FT_DEVICE_NOT_FOUND;
    }

    auto device = std::unique_ptr<FtDevice>(new (std::nothrow) FtDevice);
    if (!device) return FT_OTHER_ERROR;
    if (const FT_STATUS status = OpenDevice(choice.path, *device); status != FT_OK) return status;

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
    // The device is left as it was found: its low-latency flag, its exclusive mode and its
    // terminal settings (a terminal opened by mistake, such as the user's own, must not stay in
    // raw mode). A device that is gone refuses them all, which changes nothing.
    if (handle->lowLatencySet) ClearLowLatency(handle->fd);
    SerialLine::SetExclusive(handle->fd, false);
    SerialLine::Restore(handle->fd, handle->original);
    UniqueFd(handle->fd).Close();
    delete handle;
    return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > kMaxBitRate) return FT_INVALID_BAUD_RATE;
    SerialLine::Settings line = handle->line;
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
    // Whichever way works (or none: the driver's timer then stays, replies arrive later and the
    // link works the same), the call succeeds; what is in force is noted for the host.
    const LatencyOutcome outcome = SetLatency(handle->fd, latencyMs, SysfsRoot());
    if (outcome.flagSet) handle->lowLatencySet = true;
    NoteLatency(outcome);
    return FT_OK;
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
