// Each way an opening fails is told apart, with the device and the remedy, and closing puts
// back the terminal settings the device had.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/device_status.h"
#include "platform/ftdi.h"
#include "platform/posix/fd_io.h"
#include "pty_pair.h"
#include "support/fake_system.h"
#include "support/other_user.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera {
namespace {

using Testing::Has;

namespace fs = std::filesystem;
using PlatformTest::PtyPair;
using Testing::RunAsOtherUser;

struct Refusal {
    const char* what;
    FT_STATUS status;
    DeviceProblem problem;
    const char* says;  // a piece of the sentence for the user
};

TEST(OpenFailure, EachReasonIsToldApart) {
    Testing::TempDir dir;
    Testing::WriteText(dir.path() / "plain", "not a device\n");
    const std::string plain = dir / "plain";
    const std::string missing = dir / "missing";
    const std::pair<std::string, Refusal> cases[] = {
        {missing, {"a missing path", FT_DEVICE_NOT_FOUND, DeviceProblem::NotPresent, " is not present"}},
        {plain, {"a regular file", FT_DEVICE_NOT_OPENED, DeviceProblem::NotATerminal, "is not a terminal"}},
        {"serial:NO-SUCH", {"an unknown serial number", FT_DEVICE_NOT_FOUND, DeviceProblem::NotPresent,
                            "no USB serial bridge with serial number NO-SUCH"}},
    };
    for (const auto& [path, c] : cases) {
        FtSetDevicePath(path);
        FT_HANDLE h = nullptr;
        EXPECT_EQ(FT_Open(0, &h), c.status) << c.what;
        const DeviceStatus status = CurrentDeviceStatus();
        EXPECT_EQ(status.problem, c.problem) << c.what;
        EXPECT_TRUE(Has(status.problemText, c.says)) << c.what << ": " << status.problemText;
    }

    // An opening that succeeds clears the reason.
    PtyPair pty;
    FtSetDevicePath(pty.SlavePath());
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_EQ(CurrentDeviceStatus().problem, DeviceProblem::None);
    EXPECT_EQ(CurrentDeviceStatus().problemText, "");
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST(OpenFailure, NoBridgeAtAllIsNotPresent) {
    Testing::FakeSystem empty;
    ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", empty.Root().c_str(), 1), 0);
    FtSetDevicePath("");
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_FOUND);
    EXPECT_EQ(CurrentDeviceStatus().problem, DeviceProblem::NotPresent);
    EXPECT_TRUE(Has(CurrentDeviceStatus().problemText, "no USB serial bridge")) << CurrentDeviceStatus().problemText;
    ::unsetenv("LUMERA_SYSTEM_ROOT");
}

TEST(OpenFailure, ADeviceHeldByAnotherProcessIsBusyAndNamesIt) {
    PtyPair pty;
    // The other process takes the device's lock, as a second lmr would, and keeps it until told.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 'y' : 'n';
        FdIo::WriteFull(ready[1], &ok, 1);
        char byte;
        FdIo::Read(release[0], &byte, 1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char ok = 0;
    ASSERT_EQ(FdIo::Read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    FtSetDevicePath(pty.SlavePath());
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
    const DeviceStatus status = CurrentDeviceStatus();
    EXPECT_EQ(status.problem, DeviceProblem::Busy);
    EXPECT_TRUE(Has(status.problemText, "is in use by process " + std::to_string(holder)))
        << status.problemText;

    FdIo::WriteFull(release[1], "x", 1);
    int exitStatus = 0;
    FdIo::WaitPid(holder, &exitStatus, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_EQ(FT_Open(0, &h), FT_OK);  // released: free again
    EXPECT_EQ(FT_Close(h), FT_OK);
}

// The permission refused as another user sees it: the problem and its sentence.
Testing::ChildResult OpenAsOtherUser(const std::string& path) {
    return RunAsOtherUser([&](std::string& out) {
        FtSetDevicePath(path);
        FT_HANDLE h = nullptr;
        const FT_STATUS status = FT_Open(0, &h);
        out = CurrentDeviceStatus().problemText;
        if (status == FT_OK) return 1;
        return CurrentDeviceStatus().problem == DeviceProblem::PermissionDenied ? 0 : 2;
    });
}

TEST(OpenFailure, ADeviceThisUserMayNotOpenNamesTheRemedyThatHelps) {
    PtyPair pty;
    // The group's remedy only where the device's mode lets its group read and write.
    if (Testing::IsRoot()) {
        ASSERT_EQ(::chown(pty.SlavePath().c_str(), 0, 20), 0);  // group dialout, as udev gives it
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0660), 0);
        const Testing::ChildResult joinable = OpenAsOtherUser(pty.SlavePath());
        EXPECT_EQ(joinable.status, 0) << joinable.output;
        EXPECT_TRUE(Has(joinable.output, "permission denied; add this user to group dialout"))
            << joinable.output;
        EXPECT_TRUE(Has(joinable.output, "udev rule 60-lumera.rules")) << joinable.output;
    }
    // Owner-only as root (the child runs as nobody); no permission at all otherwise: joining
    // the group would not help, and the sentence does not say it would.
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), Testing::IsRoot() ? 0600 : 0000), 0);
    const Testing::ChildResult owner = OpenAsOtherUser(pty.SlavePath());
    EXPECT_EQ(owner.status, 0) << owner.output;
    EXPECT_TRUE(Has(owner.output, "permission denied: its mode 0")) << owner.output;
    EXPECT_FALSE(Has(owner.output, "add this user to group")) << owner.output;
    EXPECT_TRUE(Has(owner.output, "udev rule 60-lumera.rules")) << owner.output;
}

TEST(OpenFailure, ADeviceInAFolderThisUserMayNotSearchIsNotCalledMissing) {
    PtyPair pty;
    Testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path closed = dir.path() / "closed";
    fs::create_directories(closed);
    fs::create_symlink(pty.SlavePath(), closed / "instrument");
    ASSERT_EQ(::chmod(closed.c_str(), Testing::IsRoot() ? 0700 : 0600), 0);
    const Testing::ChildResult child = OpenAsOtherUser((closed / "instrument").string());
    ::chmod(closed.c_str(), 0700);
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_TRUE(Has(child.output, "may not search the folder " + closed.string())) << child.output;
    EXPECT_FALSE(Has(child.output, "not present")) << child.output;
}

TEST(OpenFailure, AFolderNamedAsDeviceIsNoSerialDevice) {
    Testing::TempDir dir;
    FtSetDevicePath(dir.path().string());
    FT_HANDLE h = nullptr;
    EXPECT_EQ(FT_Open(0, &h), FT_DEVICE_NOT_OPENED);
    EXPECT_EQ(CurrentDeviceStatus().problem, DeviceProblem::NotATerminal);
    EXPECT_TRUE(Has(CurrentDeviceStatus().problemText, " is a folder, not a serial device"))
        << CurrentDeviceStatus().problemText;
}

// A process that opened the tty in exclusive mode (as terminal programs do) and took no lock.
class ExclusiveHolder {
public:
    explicit ExclusiveHolder(const std::string& path) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
            const char ok = (fd >= 0 && ::ioctl(fd, TIOCEXCL) == 0) ? 'y' : 'n';
            FdIo::WriteFull(ready_[1], &ok, 1);
            char byte;
            FdIo::Read(release_[0], &byte, 1);
            ::ioctl(fd, TIOCNXCL);  // a pseudo-terminal keeps the mode while its master is open
            ::_exit(0);
        }
        char ok = 0;
        holding_ = pid_ > 0 && FdIo::Read(ready_[0], &ok, 1) == 1 && ok == 'y';
    }
    ~ExclusiveHolder() {
        if (pid_ > 0) {
            FdIo::WriteFull(release_[1], "x", 1);
            int status = 0;
            FdIo::WaitPid(pid_, &status, 0);
        }
        for (int fd : {ready_[0], ready_[1], release_[0], release_[1]}) ::close(fd);
    }
    bool holding() const { return holding_; }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

// Whether the tty is in exclusive mode, as a fresh descriptor shows it (root may open it).
bool InExclusiveMode(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY;
    int on = 0;
    const bool exclusive = ::ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
    ::close(fd);
    return exclusive;
}

TEST(OpenFailure, ADeviceAnotherProcessHoldsInExclusiveModeIsBusy) {
    PtyPair pty;
    ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0666), 0);  // nothing but the mode stops anyone
    {
        ExclusiveHolder holder(pty.SlavePath());
        ASSERT_TRUE(holder.holding());
        const Testing::ChildResult child = RunAsOtherUser([&](std::string& out) {
            FtSetDevicePath(pty.SlavePath());
            FT_HANDLE h = nullptr;
            const FT_STATUS status = FT_Open(0, &h);
            out = CurrentDeviceStatus().problemText;
            return status == FT_DEVICE_NOT_OPENED && CurrentDeviceStatus().problem == DeviceProblem::Busy ? 0 : 1;
        });
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_TRUE(Has(child.output, "is in use by another process (which holds it in exclusive mode)"))
            << child.output;
    }
    // Released: this handle opens it and holds it in exclusive mode itself, until it closes,
    // so another process (without root's privilege) cannot open it even without a lock.
    FtSetDevicePath(pty.SlavePath());
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_TRUE(InExclusiveMode(pty.SlavePath()));
    const Testing::ChildResult other = RunAsOtherUser([&](std::string& out) {
        const int fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        out = fd < 0 ? std::strerror(errno) : "opened";
        return fd < 0 && errno == EBUSY ? 0 : 1;
    });
    EXPECT_EQ(other.status, 0) << other.output;
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_FALSE(InExclusiveMode(pty.SlavePath()));
}

bool SameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

TEST(Close, PutsBackTheTerminalSettingsTheDeviceHadAtOpening) {
    PtyPair pty;  // the master reads the slave's settings
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);  // a fresh terminal: cooked, echoing

    FtSetDevicePath(pty.SlavePath());
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    ASSERT_EQ(FT_SetBaudRate(h, 230400), FT_OK);
    ASSERT_EQ(FT_SetDataCharacteristics(h, FT_BITS_7, FT_STOP_BITS_2, FT_PARITY_EVEN), FT_OK);
    termios during{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &during), 0);
    EXPECT_FALSE(SameSettings(before, during));  // raw, another rate and framing
    ASSERT_EQ(FT_Close(h), FT_OK);

    termios after{};
    ASSERT_EQ(::tcgetattr(pty.Master(), &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
}

}  // namespace
}  // namespace Corvane::Lumera
