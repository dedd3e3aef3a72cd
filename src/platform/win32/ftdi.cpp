// The port half of the FT_* calls over a Windows COM port: a port owns one handle opened without
// sharing, its line settings (a DCB), and what it had before the opening. The modem control calls
// (GetCommModemStatus, EscapeCommFunction) are never made: the link needs no modem lines, and a
// COM port that wine backs with a pseudo-terminal refuses them.
#include "platform/ftdi_port.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>

#include "platform/device_status.h"
#include "platform/win32/device_problem.h"
#include "platform/win32/latency_timer.h"
#include "platform/win32/port_handle.h"

namespace Corvane::Lumera::FtdiPort {

struct Port {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string name;
    DCB original{};  // the settings before the opening, put back at closing
    COMMTIMEOUTS originalTimeouts{};
    DCB line{};  // the settings in force
};

namespace {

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

// The line's settings in a DCB, whose other members stay.
void Frame(DCB& dcb, const Line& line) {
    dcb.BaudRate = line.bitRate;
    dcb.ByteSize = line.dataBits;
    switch (line.parity) {
    case Parity::None: dcb.Parity = NOPARITY; break;
    case Parity::Odd: dcb.Parity = ODDPARITY; break;
    case Parity::Even: dcb.Parity = EVENPARITY; break;
    }
    dcb.fParity = line.parity == Parity::None ? FALSE : TRUE;
    dcb.StopBits = line.twoStopBits ? TWOSTOPBITS : ONESTOPBIT;
}

FT_STATUS OpenDevice(const std::string& name, const Line& line, Port& port) {
    unsigned long error = 0;
    const HANDLE handle = Win32::OpenPort(name, error);
    if (handle == INVALID_HANDLE_VALUE) return Refuse(ProblemOfWin32Error(error), name, error);
    port.original.DCBlength = sizeof(DCB);
    if (::GetFileType(handle) != FILE_TYPE_CHAR || !::GetCommState(handle, &port.original) ||
        !::GetCommTimeouts(handle, &port.originalTimeouts)) {
        ::CloseHandle(handle);
        return Refuse(DeviceProblem::NotATerminal, name, 0);
    }
    port.line = port.original;
    MakeRaw(port.line);
    Frame(port.line, line);
    COMMTIMEOUTS timeouts = TimeoutsOf(0, 0);
    if (!::SetCommState(handle, &port.line) || !::SetCommTimeouts(handle, &timeouts) ||
        !::PurgeComm(handle, PURGE_RXABORT | PURGE_RXCLEAR | PURGE_TXABORT | PURGE_TXCLEAR)) {
        error = ::GetLastError();
        ::SetCommState(handle, &port.original);
        ::SetCommTimeouts(handle, &port.originalTimeouts);
        ::CloseHandle(handle);
        return Refuse(DeviceProblem::Failed, name, error);
    }
    port.handle = handle;
    port.name = name;
    NoteOpened(name);
    return FT_OK;
}

}  // namespace

FT_STATUS Open(const std::string& path, const Line& line, Port*& port) {
    auto device = std::unique_ptr<Port>(new (std::nothrow) Port);
    if (!device) return FT_OTHER_ERROR;
    if (const FT_STATUS status = OpenDevice(path, line, *device); status != FT_OK) return status;
    port = device.release();
    return FT_OK;
}

void Close(Port* port) {
    ::SetCommState(port->handle, &port->original);
    ::SetCommTimeouts(port->handle, &port->originalTimeouts);
    ::CloseHandle(port->handle);
    delete port;
}

FT_STATUS SetLine(Port& port, const Line& line) {
    DCB dcb = port.line;
    Frame(dcb, line);
    if (!::SetCommState(port.handle, &dcb))
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? FT_INVALID_PARAMETER : FT_IO_ERROR;
    port.line = dcb;
    return FT_OK;
}

FT_STATUS SetTimeouts(Port& port, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    COMMTIMEOUTS timeouts = TimeoutsOf(readTimeoutMs, writeTimeoutMs);
    return ::SetCommTimeouts(port.handle, &timeouts) ? FT_OK : FT_IO_ERROR;
}

void SetLatencyTimer(Port& port, uint8_t) {
    // The driver's own setting stays (only the Device Manager changes it).
    NoteLatency(Win32::PortLatency(port.name));
}

FT_STATUS Write(Port& port, const void* buffer, uint32_t size, uint32_t& written) {
    DWORD count = 0;
    const BOOL done = ::WriteFile(port.handle, buffer, size, &count, nullptr);
    written = count;
    return done ? FT_OK : FT_IO_ERROR;
}

FT_STATUS Read(Port& port, void* buffer, uint32_t size, uint32_t& received) {
    DWORD count = 0;
    const BOOL done = ::ReadFile(port.handle, buffer, size, &count, nullptr);
    received = count;
    return done ? FT_OK : FT_IO_ERROR;
}

}  // namespace Corvane::Lumera::FtdiPort
