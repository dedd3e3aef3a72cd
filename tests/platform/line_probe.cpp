// termios2 and <termios.h> cannot meet in one file; this one uses only the kernel's.
#include "line_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace Corvane::Lumera::PlatformTest {
namespace {

bool Has(tcflag_t flags, unsigned bits) { return (flags & static_cast<tcflag_t>(bits)) != 0; }

}  // namespace

std::optional<LineView> ReadLine(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    LineView view;
    view.inputRate = t.c_ispeed;
    view.outputRate = t.c_ospeed;
    const tcflag_t size = t.c_cflag & static_cast<tcflag_t>(CSIZE);
    view.dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    view.twoStopBits = Has(t.c_cflag, CSTOPB);
    view.parity = Has(t.c_cflag, PARENB);
    view.oddParity = Has(t.c_cflag, PARODD);
    view.hardwareFlowControl = Has(t.c_cflag, CRTSCTS);
    view.softwareFlowControl = Has(t.c_iflag, IXON | IXOFF);
    view.receiverOn = Has(t.c_cflag, CREAD);
    view.modemLinesIgnored = Has(t.c_cflag, CLOCAL);
    view.raw = !Has(t.c_lflag, ICANON | ECHO | ISIG | IEXTEN) && !Has(t.c_oflag, OPOST) &&
               !Has(t.c_iflag, ICRNL | INLCR | IGNCR | ISTRIP);
    return view;
}

}  // namespace Corvane::Lumera::PlatformTest
