// The FT_* calls over a Windows COM port: a handle owns one port opened without sharing, its
// line settings (a DCB) and its two timeouts (COMMTIMEOUTS). The modem control calls
// (GetCommModemStatus, EscapeCommFunction) are never made: the link needs no modem lines, and a
// COM port that wine backs with a pseudo-terminal refuses them.
#include "platform/ftdi.h"

#include <windows.h>

#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/device_discovery.h"
#include "platform/device_status.h"
#include "platform/win32/device_problem.h"
#include "platform/win32/latency_timer.h"
#include "platform/win32/port_handle.h"

namespace Corvane::Lumera {

struct FtDevice {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string port;
    DCB original{};  // the settings before the opening, put back at closing
    COMMTIMEOUTS originalTimeouts{};
    DCB line{};
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
};

namespace {

constexpr uint32_t kMaxBitRate = 12'000'000;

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

FT_STATUS Refuse(DeviceProblem problem, const std::string& port, unsigned long error) {
    NoteOpenFailure(problem, DescribeProblem(problem, port, error));
    return problem == DeviceProblem::NotPresent ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
}

// Raw bytes: binary mode, no flow control of either kind, no character replacement, errors
// not aborting the transfers; DTR and RTS on, as a port driver sets them at opening.
void MakeRaw(DCB& dcb) {
    dcb.fBinary = TRUE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
}

// FT_SetTimeouts in COMMTIMEOUTS. A read waits for all its bytes up to its timeout; a read
// timeout of 0 takes what has arrived and returns at once (MAXDWORD as the interval with no
// total), since a zero total would wait for ever. A write timeout of 0 is 1 ms for the same
// reason.
COMMTIMEOUTS TimeoutsOf(uint32_t readMs, uint32_t writeMs) {
    COMMTIMEOUTS timeouts{};
    if (readMs == 0) {
        timeouts.ReadIntervalTimeout = MAXDWORD;
    } else {
        timeouts.ReadTotalTimeoutConstant = readMs;
    }
    timeouts.WriteTotalTimeoutConstant = writeMs == 0 ? 1 : writeMs;
    return timeouts;
}

FT_STATUS OpenDevice(const std::string& port, FtDevice& device) {
    unsigned long error = 0;
    const HANDLE handle = Win32::OpenPort(port, error);
    if (handle == INVALID_HANDLE_VALUE) return Refuse(ProblemOfWin32Error(error), port, error);
    device.original.DCBlength = sizeof(DCB);
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &device.original) ||
        !::GetCommTimeouts(handle, &device.originalTimeouts)) {
        ::CloseHandle(handle);
        return Refuse(DeviceProblem::NotATerminal, port, 0);
    }
    // A fresh device: 9600 bit/s 8N1 raw, both timeouts 0, then empty queues (after the
    // settings, so that nothing received before them survives).
    device.line = device.original;
    MakeRaw(device.line);
    device.line.BaudRate = 9600;
    device.line.ByteSize = 8;
    device.line.Parity = NOPARITY;
    device.line.StopBits = ONESTOPBIT;
    COMMTIMEOUTS timeouts = TimeoutsOf(0, 0);
    if (!::SetCommState(handle, &device.line) || !::SetCommTimeouts(handle, &timeouts) ||
        !::PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
        error = ::GetLastError();
        ::SetCommState(handle, &device.original);
        ::SetCommTimeouts(handle, &device.originalTimeouts);
        ::CloseHandle(handle);
        return Refuse(DeviceProblem::Failed, port, error);
    }
    device.handle = handle;
    device.port = port;
    NoteOpened(port);
    return FT_OK;
}

FT_STATUS ApplyLine(FT_HANDLE handle, const DCB& line) {
    DCB copy = line;
    if (!::SetCommState(handle->handle, &copy))
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? FT_INVALID_PARAMETER : FT_IO_ERROR;
    handle->line = line;
    return FT_OK;
}

bool ValidTransferSize(uint32_t size) { return size >= 64 && size <= 65536 && size % 64 == 0; }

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
    // The port is left as it was found. A port that is gone refuses both, which changes nothing.
    ::SetCommState(handle->handle, &handle->original);
    ::SetCommTimeouts(handle->handle, &handle->originalTimeouts);
    ::CloseHandle(handle->handle);
    delete handle;
    return FT_OK;
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, uint32_t baudRate) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (baudRate == 0 || baudRate > kMaxBitRate) return FT_INVALID_BAUD_RATE;
    DCB line = handle->line;
    line.BaudRate = baudRate;
    const FT_STATUS status = ApplyLine(handle, line);
    return status == FT_INVALID_PARAMETER ? FT_INVALID_BAUD_RATE : status;
}

FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                    uint8_t parity) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (wordLength != FT_BITS_7 && wordLength != FT_BITS_8) return FT_INVALID_PARAMETER;
    if (stopBits != FT_STOP_BITS_1 && stopBits != FT_STOP_BITS_2) return FT_INVALID_PARAMETER;
    DCB line = handle->line;
    switch (parity) {
    case FT_PARITY_NONE: line.Parity = NOPARITY; break;
    case FT_PARITY_ODD: line.Parity = ODDPARITY; break;
    case FT_PARITY_EVEN: line.Parity = EVENPARITY; break;
    default: return FT_INVALID_PARAMETER;
    }
    line.fParity = parity == FT_PARITY_NONE ? FALSE : TRUE;
    line.ByteSize = wordLength;
    line.StopBits = stopBits == FT_STOP_BITS_2 ? TWOSTOPBITS : ONESTOPBIT;
    return ApplyLine(handle, line);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    COMMTIMEOUTS timeouts = TimeoutsOf(readTimeoutMs, writeTimeoutMs);
    if (!::SetCommTimeouts(handle->handle, &timeouts)) return FT_IO_ERROR;
    handle->readTimeoutMs = readTimeoutMs;
    handle->writeTimeoutMs = writeTimeoutMs;
    return FT_OK;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, uint8_t latencyMs) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (latencyMs < 2) return FT_INVALID_PARAMETER;
    // The driver's own setting stays (only the Device Manager changes it): the call succeeds,
    // and what is in force is noted for the host.
    NoteLatency(Win32::PortLatency(handle->port));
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
    DWORD count = 0;
    const BOOL done = ::WriteFile(handle->handle, buffer, size, &count, nullptr);
    *written = count;
    return done ? FT_OK : FT_IO_ERROR;
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t size, uint32_t* received) {
    if (!IsOpen(handle)) return FT_INVALID_HANDLE;
    if (received == nullptr || (buffer == nullptr && size != 0)) return FT_INVALID_PARAMETER;
    *received = 0;
    if (size == 0) return FT_OK;
    DWORD count = 0;
    const BOOL done = ::ReadFile(handle->handle, buffer, size, &count, nullptr);
    *received = count;
    return done ? FT_OK : FT_IO_ERROR;
}

}  // namespace Corvane::Lumera
