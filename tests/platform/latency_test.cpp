// The latency timer, the same 1 ms for every user: the tty's low-latency flag, changing only
// that bit, and where the tty has none 1 ms in the sysfs file where it can be written; what is
// in force read back. The system calls go
// through a recording table, on a pseudo-terminal that a fake sysfs tree makes look like a
// bridge's tty.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/device_status.h"
#include "platform/ftdi.h"
#include "platform/posix/latency_timer.h"
#include "pty_pair.h"
#include "support/fake_system.h"

namespace Corvane::Lumera {
namespace {

namespace fs = std::filesystem;
constexpr int kLowLatency = static_cast<int>(ASYNC_LOW_LATENCY);
// Flags a real serial driver may report, which a change of the low-latency bit must keep.
constexpr int kOtherFlags = static_cast<int>(ASYNC_SKIP_TEST | ASYNC_SPD_HI);

struct Call {
    char kind;  // 'g' TIOCGSERIAL, 's' TIOCSSERIAL
    int flags;  // the flags passed to TIOCSSERIAL
};

// What the fake driver holds and what it was asked; one test at a time.
struct FakeDriver {
    std::vector<Call> calls;
    int flags = kOtherFlags;
    int getError = 0;   // errno for TIOCGSERIAL; 0 succeeds
    int setError = 0;   // errno for TIOCSSERIAL
    bool refuseTimerWrite = true;  // the latency_timer file is root's
    std::string timerFile;         // shows 1 while the flag is set, as the driver's file does
    std::string timerValue = "16";
};
FakeDriver* g_driver = nullptr;

int FakeOpen(const char* path, int flags) {
    if (g_driver->refuseTimerWrite && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return ::open(path, flags | O_CLOEXEC);
}

void ShowTimer() {
    Testing::WriteText(g_driver->timerFile,
                       (g_driver->flags & kLowLatency ? std::string("1") : g_driver->timerValue) + "\n");
}

int FakeGetSerial(int, serial_struct* serial) {
    g_driver->calls.push_back({'g', 0});
    if (g_driver->getError != 0) {
        errno = g_driver->getError;
        return -1;
    }
    *serial = serial_struct{};
    serial->flags = g_driver->flags;
    serial->baud_base = 3000000;
    return 0;
}

int FakeSetSerial(int, const serial_struct* serial) {
    g_driver->calls.push_back({'s', serial->flags});
    if (g_driver->setError != 0) {
        errno = g_driver->setError;
        return -1;
    }
    g_driver->flags = serial->flags;
    ShowTimer();
    return 0;
}

class Latency : public ::testing::Test {
protected:
    void SetUp() override {
        bridge.node = pty.SlavePath();
        sys.Add(bridge);
        driver.timerFile = sys.LatencyFile(bridge).string();
        g_driver = &driver;
        saved = LatencySystemCalls();
        LatencySystemCalls() = {FakeOpen, FakeGetSerial, FakeSetSerial};
        ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", sys.Root().c_str(), 1), 0);
        FtSetDevicePath(sys.DevicePath(bridge).string());
    }
    void TearDown() override {
        LatencySystemCalls() = saved;
        g_driver = nullptr;
        ::unsetenv("LUMERA_SYSTEM_ROOT");
    }

    // Opens the device as the connection engine does and sets the timer it asks for.
    FT_HANDLE OpenAndSet() {
        FT_HANDLE h = nullptr;
        EXPECT_EQ(FT_Open(0, &h), FT_OK);
        EXPECT_EQ(FT_SetLatencyTimer(h, 2), FT_OK);
        return h;
    }

    PlatformTest::PtyPair pty;
    Testing::FakeSystem sys;
    Testing::FakeBridge bridge;
    FakeDriver driver;
    LatencyCalls saved{};
};

TEST_F(Latency, TheFlagIsPreferredAlsoWhereTheFileIsWritableSoRootGetsTheSameTimer) {
    driver.refuseTimerWrite = false;  // as root
    FT_HANDLE h = OpenAndSet();
    ASSERT_EQ(driver.calls.size(), 2u);
    EXPECT_EQ(driver.calls[1].flags, kOtherFlags | kLowLatency);
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, 1);
    EXPECT_EQ(CurrentDeviceStatus().latencyMethod, LatencyMethod::LowLatencyFlag);
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_EQ(Testing::ReadText(sys.LatencyFile(bridge)), "16\n");  // the driver's own, untouched
}

TEST_F(Latency, WithoutAFlagAWritableFileGetsOneMillisecond) {
    driver.refuseTimerWrite = false;
    driver.getError = ENOTTY;
    FT_HANDLE h = OpenAndSet();
    EXPECT_EQ(Testing::ReadText(sys.LatencyFile(bridge)), "1\n");
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, 1);
    EXPECT_EQ(CurrentDeviceStatus().latencyMethod, LatencyMethod::Sysfs);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

TEST_F(Latency, TheFlagIsSetChangingOnlyItsBitAndCloseClearsOnlyThatBit) {
    FT_HANDLE h = OpenAndSet();
    ASSERT_EQ(driver.calls.size(), 2u);
    EXPECT_EQ(driver.calls[0].kind, 'g');  // read first
    EXPECT_EQ(driver.calls[1].kind, 's');
    EXPECT_EQ(driver.calls[1].flags, kOtherFlags | kLowLatency);  // only the one bit added
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, 1);  // read back from the driver's file
    EXPECT_EQ(CurrentDeviceStatus().latencyMethod, LatencyMethod::LowLatencyFlag);

    driver.calls.clear();
    EXPECT_EQ(FT_Close(h), FT_OK);
    ASSERT_EQ(driver.calls.size(), 2u);
    EXPECT_EQ(driver.calls[0].kind, 'g');
    EXPECT_EQ(driver.calls[1].kind, 's');
    EXPECT_EQ(driver.calls[1].flags, kOtherFlags);
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, 1);  // what the device last had stays shown
}

TEST_F(Latency, AFlagAlreadySetIsLeftAsItIsAtOpeningAndAtClosing) {
    driver.flags = kOtherFlags | kLowLatency;
    ShowTimer();
    FT_HANDLE h = OpenAndSet();
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.calls[0].kind, 'g');
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, 1);
    driver.calls.clear();
    EXPECT_EQ(FT_Close(h), FT_OK);
    EXPECT_TRUE(driver.calls.empty());  // someone else's setting: not ours to clear
}

TEST_F(Latency, WhenNeitherWayWorksTheDriversTimerIsShownAndTheCallStillSucceeds) {
    struct Case {
        const char* what;
        int getError;
        int setError;
    };
    for (const Case c : {Case{"no serial driver", ENOTTY, 0}, Case{"the flag refused", 0, EPERM}}) {
        driver.calls.clear();
        driver.getError = c.getError;
        driver.setError = c.setError;
        FT_HANDLE h = OpenAndSet();
        EXPECT_EQ(CurrentDeviceStatus().latencyMs, 16) << c.what;
        EXPECT_EQ(CurrentDeviceStatus().latencyMethod, LatencyMethod::None) << c.what;
        EXPECT_EQ(FT_Close(h), FT_OK);
    }
}

TEST(LatencyOnAPseudoTerminal, HasNothingToSetAndIsNoError) {
    // The real system calls: a pseudo-terminal has no timer file and answers TIOCGSERIAL with
    // ENOTTY.
    PlatformTest::PtyPair pty;
    FtSetDevicePath(pty.SlavePath());
    FT_HANDLE h = nullptr;
    ASSERT_EQ(FT_Open(0, &h), FT_OK);
    EXPECT_EQ(FT_SetLatencyTimer(h, 2), FT_OK);
    EXPECT_EQ(CurrentDeviceStatus().latencyMs, -1);
    EXPECT_EQ(CurrentDeviceStatus().latencyMethod, LatencyMethod::NotApplicable);
    EXPECT_EQ(FT_Close(h), FT_OK);
}

}  // namespace
}  // namespace Corvane::Lumera
