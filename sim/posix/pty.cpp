#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace Corvane::Lumera::Sim {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) Fail("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    if (cfsetspeed(&t, B230400) != 0 || tcsetattr(fd, TCSANOW, &t) != 0) Fail("tcsetattr");
}

}  // namespace

PseudoTerminal::~PseudoTerminal() { Close(); }

void PseudoTerminal::Open() {
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0) Fail("posix_openpt");
    try {
        if (grantpt(master_) != 0 || unlockpt(master_) != 0) Fail("unlockpt");
        char name[128];
        if (ptsname_r(master_, name, sizeof name) != 0) Fail("ptsname_r");
        slavePath_ = name;
        slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) Fail("open pseudo-terminal slave");
        MakeRaw(slave_);
    } catch (...) {
        Close();
        throw;
    }
}

void PseudoTerminal::Close() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    master_ = slave_ = -1;
    slavePath_.clear();
}

}  // namespace Corvane::Lumera::Sim
