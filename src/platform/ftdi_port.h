// The system's half of the FT_* calls: one serial port, held by one handle. ftdi.cpp keeps the
// half every system shares (the open handles, the argument checks, the statuses of ftdi.h) and
// calls these for the port itself; each backend implements them in its ftdi.cpp, over a Linux
// tty (posix/) or a Windows COM port (win32/). The arguments reach them checked: an open port,
// values within those ftdi.h lists, transfers of at least one byte into a real buffer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ftdi.h"

namespace Corvane::Lumera::FtdiPort {

// The backend's state of one open port.
struct Port;

enum class Parity : uint8_t { None, Odd, Even };

// The line's settings as a whole; a fresh device runs at these defaults.
struct Line {
    uint32_t bitRate = 9600;
    uint8_t dataBits = 8;  // 7 or 8
    bool twoStopBits = false;
    Parity parity = Parity::None;
};

// Opens the device at `path` for this handle alone, keeps what Close puts back, and brings it to
// the state of a fresh device: `line`, raw bytes, no flow control, both timeouts 0, empty queues
// (emptied after the settings, so that nothing received before them survives). FT_OK with
// `port` set and the opening noted (NoteOpened); else FT_DEVICE_NOT_FOUND or
// FT_DEVICE_NOT_OPENED with the reason noted (NoteOpenFailure), or FT_OTHER_ERROR when memory
// runs out.
FT_STATUS Open(const std::string& path, const Line& line, Port*& port);

// Puts back what Open found, closes the port and frees it. A port that is gone refuses the
// settings, which changes nothing.
void Close(Port* port);

// FT_OK; FT_INVALID_PARAMETER when the port refuses the settings; FT_IO_ERROR when it fails.
FT_STATUS SetLine(Port& port, const Line& line);

// How long Read and Write wait, as FT_SetTimeouts: FT_OK or FT_IO_ERROR.
FT_STATUS SetTimeouts(Port& port, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);

// Brings the latency timer to at most `latencyMs` where this system lets a process, and notes
// what is in force (NoteLatency). Never fails: the timer only tunes how soon replies arrive.
void SetLatencyTimer(Port& port, uint8_t latencyMs);

// As FT_Write and FT_Read, with `size` > 0: FT_OK with the count moved by the timeout, or
// FT_IO_ERROR with the count moved before the port failed.
FT_STATUS Write(Port& port, const void* buffer, uint32_t size, uint32_t& written);
FT_STATUS Read(Port& port, void* buffer, uint32_t size, uint32_t& received);

}  // namespace Corvane::Lumera::FtdiPort
