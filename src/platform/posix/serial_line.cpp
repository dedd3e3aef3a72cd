// termios2 through ioctl: the kernel's own structure, with the bit rate as a number (BOTHER).
// This file must not include <termios.h>, whose struct termios has another layout.
#include "platform/posix/serial_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstring>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera::SerialLine {
namespace {

constexpr tcflag_t Flags(unsigned bits) { return static_cast<tcflag_t>(bits); }

tcflag_t SizeFlag(uint8_t dataBits) { return dataBits == 7 ? Flags(CS7) : Flags(CS8); }

void MakeRaw(termios2& t) {
    t.c_iflag &= ~Flags(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                        IXANY | INPCK);
    t.c_oflag &= ~Flags(OPOST);
    t.c_lflag &= ~Flags(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag |= Flags(CLOCAL | CREAD);
    t.c_cflag &= ~Flags(CRTSCTS);
    // At least one byte per read: with VMIN 0 a read with nothing to read would return 0, which
    // we keep for telling a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

void SetFraming(termios2& t, const Settings& s) {
    t.c_cflag &= ~Flags(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    t.c_cflag |= SizeFlag(s.dataBits);
    if (s.twoStopBits) t.c_cflag |= Flags(CSTOPB);
    if (s.parity != Parity::None) t.c_cflag |= Flags(PARENB);
    if (s.parity == Parity::Odd) t.c_cflag |= Flags(PARODD);
}

void SetBitRate(termios2& t, uint32_t bitRate) {
    // BOTHER in both the output and the input speed field: the kernel then takes the numbers in
    // c_ospeed and c_ispeed as they stand.
    t.c_cflag &= ~Flags(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= Flags(BOTHER | (BOTHER << IBSHIFT));
    t.c_ospeed = bitRate;
    t.c_ispeed = bitRate;
}

}  // namespace

int Apply(int fd, const Settings& settings) {
    termios2 t{};
    if (int error = FdIo::Ioctl(fd, TCGETS2, &t)) return error;
    MakeRaw(t);
    SetFraming(t, settings);
    SetBitRate(t, settings.bitRate);
    return FdIo::Ioctl(fd, TCSETS2, &t);
}

static_assert(sizeof(termios2) <= sizeof(Saved::bytes), "Saved holds a termios2");

int Save(int fd, Saved& saved) {
    termios2 t{};
    if (int error = FdIo::Ioctl(fd, TCGETS2, &t)) return error;
    std::memcpy(saved.bytes, &t, sizeof t);
    return 0;
}

int Restore(int fd, const Saved& saved) {
    termios2 t{};
    std::memcpy(&t, saved.bytes, sizeof t);
    return FdIo::Ioctl(fd, TCSETS2, &t);
}

int SetExclusive(int fd, bool on) { return FdIo::Ioctl(fd, on ? TIOCEXCL : TIOCNXCL, 0); }

int Exclusive(int fd, bool& on) {
    int value = 0;
    if (int error = FdIo::Ioctl(fd, TIOCGEXCL, &value)) return error;
    on = value != 0;
    return 0;
}

int FlushBoth(int fd) { return FdIo::Ioctl(fd, TCFLSH, TCIOFLUSH); }

}  // namespace Corvane::Lumera::SerialLine
