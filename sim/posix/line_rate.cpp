// Kept apart from <termios.h>: the kernel's termios2 definitions clash with the C library's.
#include "line_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace Corvane::Lumera::Sim {

std::optional<uint32_t> ReadLineRate(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return t.c_ospeed;
}

bool SetLineRate(int fd, uint32_t rate) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = rate;
    t.c_ispeed = rate;
    return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace Corvane::Lumera::Sim
