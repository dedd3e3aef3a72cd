// A signal while lmr waits for the instrument: the wait ends, lmr closes the device and puts
// back its terminal settings (a terminal named by mistake must not stay raw), and exits.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "child_process.h"

namespace Corvane::Lumera::Testing {
namespace {

// A terminal nobody answers on: the test holds its master side, lmr opens the other.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
    }
    ~Terminal() {
        if (master_ >= 0) ::close(master_);
    }
    const std::string& Path() const { return slave_; }
    // The settings both sides share.
    termios Settings() const {
        termios t{};
        ::tcgetattr(master_, &t);
        return t;
    }

private:
    int master_ = -1;
    std::string slave_;
};

bool Raw(const termios& t) { return (t.c_lflag & (ICANON | ECHO)) == 0; }

TEST(ConnectSignal, PutsBackTheTerminalSettings) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        Terminal terminal;
        ASSERT_FALSE(terminal.Path().empty());
        const termios before = terminal.Settings();
        ASSERT_FALSE(Raw(before));
        ChildProcess lmr({LMR_PROGRAM, "--device", terminal.Path(), "--wait", "60", "status"});
        ASSERT_TRUE(lmr.Started());
        // Until the library holds the terminal, in raw mode.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Raw(terminal.Settings()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(Raw(terminal.Settings()));
        lmr.Signal(signal);
        const int status = lmr.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << lmr.Output();
        EXPECT_NE(WEXITSTATUS(status), 0) << lmr.Output();
        EXPECT_NE(lmr.Output().find("interrupted while waiting for the instrument"), std::string::npos)
            << lmr.Output();
        const termios after = terminal.Settings();
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
