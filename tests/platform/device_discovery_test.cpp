// Finding FTDI ttys and their latency timers in sysfs, on trees laid out in a temporary folder
// the way the kernel lays them out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <sys/file.h>

#include "platform/ftdi.h"
#include "platform/posix/device_discovery.h"
#include "platform/posix/fd_io.h"
#include "platform/posix/latency_timer.h"
#include "pty_pair.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"

namespace Corvane::Lumera {
namespace {

namespace fs = std::filesystem;

// Builds small sysfs and /dev look-alikes in temporary folders and runs the discovery code on
// them, with pseudo-terminals where a real descriptor or node is needed. FakeSysfs lays out
// class/tty entries for the listing tests, while the LatencyTimer fixture links the device number
// of an open pseudo-terminal to a fake port. The later tests use FakeSystem to describe bridges,
// find the process holding one, and choose one by index, serial number or link. Each tree has to
// be in place before the call that reads it, and ChooseDevice is led to its tree through an
// environment variable.
void WriteFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Keeps the trailing newline, and a file that can't be opened reads as an empty string.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fake sysfs: class/tty/<name>/device links to the port under its USB device.
class FakeSysfs {
public:
    // A tty on a USB adapter with this vendor id, at USB port `port`.
    void AddUsbTty(const std::string& name, const std::string& port, const std::string& vendor) {
        const fs::path usb = root() / "devices" / "pci0000:00" / "usb1" / port;
        WriteFile(usb / "idVendor", vendor + "\n");
        // The tty sits in the interface folder, one level below the USB device:
        // 1-1/1-1:1.0/ttyUSB10. The vendor id is therefore found by going up from the device
        // link's target, not in the target itself.
        const fs::path tty = usb / (port + ":1.0") / name;
        fs::create_directories(tty);
        AddClassEntry(name, tty);
    }
    // A built-in serial port: a device, but not on USB.
    void AddPlatformTty(const std::string& name) {
        // No folder on the way up from here holds an idVendor file, which is what tells this port
        // from a USB one.
        const fs::path device = root() / "devices" / "platform" / "serial8250";
        fs::create_directories(device);
        AddClassEntry(name, device);
    }
    // A virtual terminal: no device at all.
    void AddVirtualTty(const std::string& name) {
        fs::create_directories(root() / "class" / "tty" / name);
    }

    fs::path root() const { return dir.path(); }

private:
    void AddClassEntry(const std::string& name, const fs::path& device) {
        // The entry folder must exist before the link is made in it. The target is relative to
        // that folder, as in ../../../devices/platform/serial8250 for ttyS0.
        const fs::path entry = root() / "class" / "tty" / name;
        fs::create_directories(entry);
        fs::create_symlink(fs::relative(device, entry), entry / "device");
    }

    Testing::TempDir dir;
};

TEST(FindFtdiTtys, ListsTheTtysOfFtdiAdaptersOnlyInNaturalOrder) {
    FakeSysfs sys;
    // Names, ports and order of creation disagree on purpose: ttyUSB10 comes first and on the
    // lowest port, so neither of those orders, nor plain text order, gives the expected list.
    sys.AddUsbTty("ttyUSB10", "1-1", "0403");
    sys.AddUsbTty("ttyUSB1", "1-2", "067b");  // another maker's adapter
    sys.AddUsbTty("ttyUSB2", "1-3", "0403");
    sys.AddUsbTty("ttyUSB0", "1-4", "0403");
    sys.AddPlatformTty("ttyS0");
    sys.AddVirtualTty("tty1");
    EXPECT_EQ(FindFtdiTtys(sys.root().string()),
              (std::vector<std::string>{"ttyUSB0", "ttyUSB2", "ttyUSB10"}));
}

TEST(FindFtdiTtys, AMissingTreeGivesNoDevices) {
    Testing::TempDir dir;
    EXPECT_TRUE(FindFtdiTtys((dir.path() / "nothing").string()).empty());
}

// ttyUSB010 and ttyUSB10 have the same number, 10, yet need a fixed order, because std::sort
// doesn't keep equal elements in place; the leading zero goes first.
TEST(NaturalLess, ComparesDigitRunsByValue) {
    std::vector<std::string> names = {"ttyUSB10", "ttyACM0", "ttyUSB9", "ttyUSB", "ttyUSB010",
                                      "ttyUSB1", "ttyUSB100"};
    std::sort(names.begin(), names.end(), NaturalLess);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyUSB", "ttyUSB1", "ttyUSB9",
                                               "ttyUSB010", "ttyUSB10", "ttyUSB100"}));
    // std::sort requires a strict order, in which no name is less than itself.
    EXPECT_FALSE(NaturalLess("ttyUSB2", "ttyUSB2"));
}

// The latency timer is found from the open descriptor's device number, as for a real adapter
// whose /sys/dev/char entry leads to the tty and its device.
class LatencyTimer : public ::testing::Test {
protected:
    // Makes dev/char/MAJOR:MINOR, from the number fstat reports for the pseudo-terminal, lead to
    // port/tty/ttyUSB9, whose device link goes two levels up to the port. No latency_timer is
    // created, so each test decides where one exists. O_NOCTTY keeps the terminal from becoming
    // the test's controlling terminal.
    void SetUp() override {
        fd = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        const fs::path tty = port / "tty" / "ttyUSB9";
        fs::create_directories(tty);
        fs::create_symlink("../..", tty / "device");
        const fs::path charDir = dir.path() / "dev" / "char";
        fs::create_directories(charDir);
        fs::create_symlink(tty, charDir / (std::to_string(major(info.st_rdev)) + ":" +
                                           std::to_string(minor(info.st_rdev))));
    }
    // Runs even when an assertion in SetUp failed, so the descriptor may still be -1.
    void TearDown() override {
        if (fd >= 0) ::close(fd);
    }

    PlatformTest::PtyPair pty;
    Testing::TempDir dir;
    // Initialized from dir, so it must stay declared after it.
    const fs::path port = dir.path() / "devices" / "usb1" / "1-1" / "1-1:1.0" / "ttyUSB9";
    int fd = -1;
};

TEST_F(LatencyTimer, IsFoundThroughTheTtysDeviceAndWritten) {
    WriteFile(port / "latency_timer", "16\n");
    const std::string path = LatencyTimerPath(fd, dir.path().string());
    EXPECT_EQ(fs::path(path), fs::canonical(port / "latency_timer"));
    EXPECT_EQ(WriteLatencyTimer(path, 2), LatencyWrite::Done);
    // The old value 16 is replaced, not overwritten in part, and the new one ends with a newline.
    EXPECT_EQ(ReadFile(port / "latency_timer"), "2\n");
}

// The port folder has no timer here, so the lookup falls back to the bus entry with the tty's
// name, ttyUSB9.
TEST_F(LatencyTimer, IsFoundOnTheUsbSerialBusWhenTheDeviceHasNone) {
    const fs::path bus =
        dir.path() / "bus" / "usb-serial" / "devices" / "ttyUSB9" / "latency_timer";
    WriteFile(bus, "16\n");
    EXPECT_EQ(fs::path(LatencyTimerPath(fd, dir.path().string())), fs::canonical(bus));
}

TEST_F(LatencyTimer, IsAbsentForADeviceWithoutOne) {
    EXPECT_EQ(LatencyTimerPath(fd, dir.path().string()), "");
    EXPECT_EQ(LatencyTimerPath(fd, "/sys"), "");  // the real sysfs has no entry for a pseudo-terminal
    EXPECT_EQ(LatencyTimerPath(-1, dir.path().string()), "");
    // The port folder exists and only the file is missing, so a write that created files would
    // succeed here instead of failing.
    EXPECT_EQ(WriteLatencyTimer((port / "latency_timer").string(), 2), LatencyWrite::Failed);
}

TEST_F(LatencyTimer, TheBridgesPacketComesFromItsBulkInEndpointElseFromItsProduct) {
    // From the port 1-1/1-1:1.0/ttyUSB9, one level up is the interface with the endpoint folders,
    // and two levels up the device with the vendor and product ids.
    const fs::path interface = port.parent_path();
    const fs::path usb = interface.parent_path();
    struct Case {
        const char* what;
        const char* vendor;
        const char* product;
        // Hexadecimal, as sysfs shows it: 0040 is 64 bytes and 0200 is 512.
        const char* inPacket;   // wMaxPacketSize of ep_81, "" for no endpoint folders
        const char* driver;     // the port's driver, "" for none shown
        // 0 means that no packet size is known, either because the product isn't recognized or
        // because the vendor or driver rules the port out.
        int bytes;
    };
    const Case cases[] = {
        {"full-speed endpoint", "0403", "6001", "0040", "ftdi_sio", 64},
        {"high-speed endpoint", "0403", "6014", "0200", "ftdi_sio", 512},
        {"a high-speed chip on a full-speed port", "0403", "6014", "0040", "ftdi_sio", 64},
        {"no endpoints: the product", "0403", "6014", "", "", 512},
        {"no endpoints: FT232R", "0403", "6001", "", "ftdi_sio", 64},
        {"no endpoints, a product not known", "0403", "6010", "", "ftdi_sio", 0},
        {"another vendor", "067b", "2303", "0040", "", 0},
        {"another driver", "0403", "6001", "0040", "usbserial_generic", 0},
    };
    const std::string root = dir.path().string();
    for (const Case& c : cases) {
        // Clears what the previous case left. Otherwise the fourth case would still find the 0040
        // endpoint of the third and give 64 instead of 512. Removing driver deletes just the link,
        // which has to go before create_symlink can make it again.
        fs::remove_all(interface / "ep_81");
        fs::remove_all(interface / "ep_02");
        fs::remove(port / "driver");
        WriteFile(usb / "idVendor", std::string(c.vendor) + "\n");
        WriteFile(usb / "idProduct", std::string(c.product) + "\n");
        if (*c.inPacket != '\0') {
            WriteFile(interface / "ep_02" / "type", "Bulk\n");  // the out endpoint: not taken
            WriteFile(interface / "ep_02" / "direction", "out\n");
            // A lookup that ignored the direction could take this endpoint and report 8 bytes.
            WriteFile(interface / "ep_02" / "wMaxPacketSize", "0008\n");
            WriteFile(interface / "ep_81" / "type", "Bulk\n");
            WriteFile(interface / "ep_81" / "direction", "in\n");
            WriteFile(interface / "ep_81" / "wMaxPacketSize", std::string(c.inPacket) + "\n");
        }
        if (*c.driver != '\0') {
            fs::create_directories(dir.path() / "bus" / "usb-serial" / "drivers" / c.driver);
            fs::create_symlink(dir.path() / "bus" / "usb-serial" / "drivers" / c.driver, port / "driver");
        }
        EXPECT_EQ(UsbPacketBytesOf(TtySysfsDir(fd, root), root), c.bytes) << c.what;
    }
    EXPECT_EQ(UsbPacketBytesOf(TtySysfsDir(fd, "/sys"), "/sys"), 0);  // a pseudo-terminal
}

TEST(ListBridges, DescribesEachBridgeFromSysfsAndDevWithoutOpeningIt) {
    Testing::FakeSystem sys;
    Testing::FakeBridge first;
    Testing::FakeBridge second;
    second.name = "ttyUSB1";
    second.port = "1-2";
    second.product = "6014";
    second.serial = "";
    second.productName = "";
    second.manufacturer = "";
    second.latency = "";
    Testing::FakeBridge other = second;  // another maker's bridge: not listed
    other.name = "ttyUSB2";
    other.port = "1-3";
    other.vendor = "067b";
    // Added out of order, so the expected order of ttyUSB0 before ttyUSB1 has to come from
    // ListBridges.
    sys.Add(second);
    sys.Add(first);
    sys.Add(other);
    fs::remove(sys.DevicePath(second));  // listed by sysfs, but its node is gone

    const std::vector<BridgeInfo> bridges = ListBridges(sys.Sys().string(), sys.Dev().string());
    ASSERT_EQ(bridges.size(), 2u);
    const BridgeInfo& a = bridges[0];
    EXPECT_EQ(a.name, "ttyUSB0");
    EXPECT_EQ(a.path, sys.DevicePath(first).string());
    EXPECT_EQ(a.byId, sys.ById(first).string());
    EXPECT_EQ(a.vendorId + ":" + a.productId, "0403:6001");
    EXPECT_EQ(a.serial, "A5XK3RJT");
    EXPECT_EQ(a.product, "FT232R USB UART");
    EXPECT_EQ(a.manufacturer, "FTDI");
    EXPECT_EQ(a.latencyMs, 16);
    EXPECT_EQ(a.problem, DeviceProblem::None);
    EXPECT_FALSE(a.held);

    const BridgeInfo& b = bridges[1];
    EXPECT_EQ(b.productId, "6014");
    // The joined text is empty just when each of the four fields is, so one check covers them.
    EXPECT_EQ(b.serial + b.product + b.manufacturer + b.byId, "");
    EXPECT_EQ(b.latencyMs, -1);
    EXPECT_EQ(b.problem, DeviceProblem::NotPresent);
    EXPECT_NE(b.problemText.find("is not present"), std::string::npos) << b.problemText;

    EXPECT_TRUE(ListBridges((sys.Sys() / "nothing").string(), sys.Dev().string()).empty());
}

// A child process takes the lock, since the holder must be another process with its own id. One
// pipe reports that the lock is held, the other keeps the child alive until the list has been
// taken. The child leaves through _exit, so the destructors and exit handlers it inherited don't
// run a second time.
TEST(ListBridges, ShowsWhichProcessHoldsABridge) {
    Testing::FakeSystem sys;
    Testing::FakeBridge bridge;
    sys.Add(bridge);
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(sys.DevicePath(bridge).c_str(), O_RDWR);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        FdIo::WriteFull(ready[1], &ok, 1);
        char byte;
        FdIo::Read(release[0], &byte, 1);
        ::_exit(0);
    }
    ASSERT_GT(holder, 0);
    char ok = 0;
    ASSERT_EQ(FdIo::Read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    // Must run between the child's report and its release, the span in which the lock is certainly
    // held.
    const std::vector<BridgeInfo> held = ListBridges(sys.Sys().string(), sys.Dev().string());
    // A byte is sent because closing this end wouldn't wake the child, which has its own copy of
    // the write end. Release and wait come before the checks, so a failed one leaves no child
    // behind.
    FdIo::WriteFull(release[1], "x", 1);
    int status = 0;
    FdIo::WaitPid(holder, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);

    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(held[0].held);
    // A search limited to position 0 is a prefix test: the text must begin with the process id but
    // may go on after it.
    EXPECT_EQ(held[0].holder.rfind("process " + std::to_string(holder), 0), 0u) << held[0].holder;
    // The child has been waited for, so its descriptor is closed and the lock gone.
    EXPECT_FALSE(ListBridges(sys.Sys().string(), sys.Dev().string())[0].held);
}

TEST(ChooseDevice, TakesASerialNumberOrAByIdLinkAndCountsTheBridgesAfterTheNamedOne) {
    PlatformTest::PtyPair ptyA, ptyB;
    Testing::FakeSystem sys;
    Testing::FakeBridge a;
    // Each bridge's node is a pseudo-terminal of its own, so the path returned shows which bridge
    // was chosen.
    a.node = ptyA.SlavePath();
    Testing::FakeBridge b;
    b.name = "ttyUSB1";
    b.port = "1-2";
    b.serial = "B7";
    b.node = ptyB.SlavePath();
    sys.Add(a);
    sys.Add(b);
    // Points ChooseDevice at the fake tree instead of the host's devices. The setting belongs to
    // the whole process and is removed at the end.
    ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", sys.Root().c_str(), 1), 0);

    FtSetDevicePath("");
    EXPECT_EQ(ChooseDevice(0).path, ptyA.SlavePath());
    EXPECT_EQ(ChooseDevice(1).path, ptyB.SlavePath());
    EXPECT_EQ(ChooseDevice(2).problem, DeviceProblem::NotPresent);

    FtSetDevicePath("serial:B7");
    // The named bridge takes index 0 and the others follow in list order, so b is 0, a is 1, and
    // index 2 finds nothing.
    EXPECT_EQ(ChooseDevice(0).path, ptyB.SlavePath());
    EXPECT_EQ(ChooseDevice(1).path, ptyA.SlavePath());  // the named one is not counted twice
    EXPECT_EQ(ChooseDevice(2).path, "");

    FtSetDevicePath(sys.ById(a).string());
    // The by-id link is resolved: the path returned is the node's, not the link's.
    EXPECT_EQ(ChooseDevice(0).path, ptyA.SlavePath());

    FtSetDevicePath("serial:");
    // A prefix without a number is refused with its own message rather than matched to a bridge
    // that has no serial number.
    EXPECT_EQ(ChooseDevice(0).problem, DeviceProblem::NotPresent);
    EXPECT_EQ(ChooseDevice(0).text, "\"serial:\" names no serial number (serial:NUMBER)");
    FtSetDevicePath("");
    ::unsetenv("LUMERA_SYSTEM_ROOT");
}

}  // namespace
}  // namespace Corvane::Lumera
