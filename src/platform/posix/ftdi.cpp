// The port half of the FT_* calls over a Linux tty: a port owns one open descriptor, the terminal
// settings it had, and its two timeouts.
#include "platform/ftdi_port.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>

#include "platform/device_status.h"
#include "platform/posix/device_problem.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/latency_timer.h"
#include "platform/posix/serial_io.h"
#include "platform/posix/serial_line.h"
#include "platform/posix/system_root.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera::FtdiPort {

struct Port {
    int fd = -1;
    SerialLine::Saved original{};  // the terminal settings before the opening, put back at closing
    bool lowLatencySet = false;    // SetLatencyTimer set the tty's low-latency flag
    uint32_t readTimeoutMs = 0;
    uint32_t writeTimeoutMs = 0;
};

namespace {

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
FT_STATUS OpenDevice(const std::string& path, const Line& line, Port& device) {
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
    int error = SerialLine::Apply(fd.Get(), line);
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

}  // namespace

FT_STATUS Open(const std::string& path, const Line& line, Port*& port) {
    auto device = std::unique_ptr<Port>(new (std::nothrow) Port);
    if (!device) return FT_OTHER_ERROR;
    if (const FT_STATUS status = OpenDevice(path, line, *device); status != FT_OK) return status;
    port = device.release();
    return FT_OK;
}

void Close(Port* port) {
    // The device is left as it was found: its low-latency flag, its exclusive mode and its
    // terminal settings (a terminal opened by mistake, such as the user's own, must not stay in
    // raw mode). A device that is gone refuses them all, which changes nothing.
    if (port->lowLatencySet) ClearLowLatency(port->fd);
    SerialLine::SetExclusive(port->fd, false);
    SerialLine::Restore(port->fd, port->original);
    UniqueFd(port->fd).Close();
    delete port;
}

FT_STATUS SetLine(Port& port, const Line& line) {
    const int error = SerialLine::Apply(port.fd, line);
    if (error == EINVAL) return FT_INVALID_PARAMETER;
    return error == 0 ? FT_OK : FT_IO_ERROR;
}

FT_STATUS SetTimeouts(Port& port, uint32_t readTimeoutMs, uint32_t writeTimeoutMs) {
    port.readTimeoutMs = readTimeoutMs;
    port.writeTimeoutMs = writeTimeoutMs;
    return FT_OK;
}

void SetLatencyTimer(Port& port, uint8_t latencyMs) {
    const LatencyOutcome outcome = SetLatency(port.fd, latencyMs, SysfsRoot());
    if (outcome.flagSet) port.lowLatencySet = true;
    NoteLatency(outcome);
}

FT_STATUS Write(Port& port, const void* buffer, uint32_t size, uint32_t& written) {
    const SerialIo::Transfer done = SerialIo::WriteFor(port.fd, buffer, size, port.writeTimeoutMs);
    written = static_cast<uint32_t>(done.count);
    return done.deviceLost ? FT_IO_ERROR : FT_OK;
}

FT_STATUS Read(Port& port, void* buffer, uint32_t size, uint32_t& received) {
    const SerialIo::Transfer done = SerialIo::ReadFor(port.fd, buffer, size, port.readTimeoutMs);
    received = static_cast<uint32_t>(done.count);
    return done.deviceLost ? FT_IO_ERROR : FT_OK;
}

}  // namespace Corvane::Lumera::FtdiPort
