// The line settings of an open serial port: raw bytes, bit rate, framing, and flushing its
// queues. Kept in a file of its own because the kernel's termios2 interface, which takes any bit
// rate, cannot share a translation unit with the C library's <termios.h>.
#pragma once

#include <cstdint>

#include "platform/ftdi_port.h"

namespace Corvane::Lumera::SerialLine {

// The line's settings as the FT_* calls keep them.
using Parity = FtdiPort::Parity;
using Settings = FtdiPort::Line;

// Puts the port in raw mode with these settings: no line editing, echo, signals or character
// translation, receiver on, modem control lines ignored, no flow control; a read with nothing
// to read fails with EAGAIN (on a non-blocking descriptor) and returns 0 only at a hang-up.
// Returns 0, or the errno value of the failed call.
int Apply(int fd, const Settings& settings);

// The terminal settings a port had before we changed them, kept as the kernel gave them so that
// closing can put every one of them back (also those we never touch).
struct Saved {
    alignas(8) unsigned char bytes[64];
};

// Reads the port's settings into `saved`; 0 or an errno value.
int Save(int fd, Saved& saved);
// Puts saved settings back at once, without waiting for output to drain; 0 or an errno value.
int Restore(int fd, const Saved& saved);

// Exclusive mode: while it is on, the kernel refuses every further open() of the terminal
// (EBUSY) to processes without CAP_SYS_ADMIN. Set and cleared with TIOCEXCL and TIOCNXCL; 0 or
// an errno value.
int SetExclusive(int fd, bool on);
// Whether exclusive mode is on (set by whichever process): 0 with `on` filled, or an errno
// value (a kernel older than 3.8 cannot tell).
int Exclusive(int fd, bool& on);

// Discards everything received and not read, and everything written and not sent. Returns 0 or
// an errno value.
int FlushBoth(int fd);

}  // namespace Corvane::Lumera::SerialLine
