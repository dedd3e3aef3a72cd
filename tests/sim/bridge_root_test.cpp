// lmr-sim's system root: under it the simulator's pseudo-terminal is the chip, as the library's
// device layer reads the system (by the same functions), re-pointed at each plug; its
// latency_timer file is the bridge's timer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "bridge_root.h"
#include "platform/posix/device_discovery.h"
#include "platform/posix/latency_timer.h"
#include "sim_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::string Real(const std::string& path) { return fs::canonical(path).string(); }

class BridgeRootTest : public SimTest {
protected:
    void SetUp() override {
        sim.SetBridge(Sim::BridgeSettings{Sim::kHighSpeedBridge, std::chrono::milliseconds(16)});
        SimTest::SetUp();
        root = sim.MakeBridgeRoot();
    }
    std::string root;
};

TEST_F(BridgeRootTest, ThePseudoTerminalIsTheChipAndFollowsEachPlug) {
    const std::string sys = root + "/sys", dev = root + "/dev";
    auto bridges = ListBridges(sys, dev);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].name, "ttyUSB0");
    EXPECT_EQ(bridges[0].productId, "6014");
    EXPECT_EQ(bridges[0].product, "Single RS232-HS");
    EXPECT_EQ(bridges[0].latencyMs, 16);
    ASSERT_FALSE(bridges[0].byId.empty());
    EXPECT_EQ(Real(bridges[0].byId), Real(sim.DevicePath()));
    EXPECT_EQ(UsbPacketBytesOf(TtySysfsDir(port->Fd(), sys), sys), 512);
    EXPECT_NE(LatencyTimerPath(port->Fd(), sys), "");

    sim.Unplug();
    EXPECT_FALSE(fs::exists(dev + "/ttyUSB0"));
    sim.Plug();
    const std::string next = Real(sim.DevicePath());
    EXPECT_EQ(Real(dev + "/ttyUSB0"), next);
    const int fd = ::open(next.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(UsbPacketBytesOf(TtySysfsDir(fd, sys), sys), 512);  // the new tty's entry
    ::close(fd);
}

TEST(BridgeRoot, TheTimerFollowsTheFileUnlessFixedAndTheTreeGoesWithIt) {
    const Sim::BridgeSettings bridge{Sim::kFullSpeedBridge, std::chrono::milliseconds(16)};
    std::string path;
    {
        Sim::BridgeRoot root(bridge, false);
        path = root.Path();
        EXPECT_EQ(root.LatencyMs(), std::chrono::milliseconds(16));
        std::ofstream(root.LatencyFile()) << "1\n";
        EXPECT_EQ(root.LatencyMs(), std::chrono::milliseconds(1));
        std::ofstream(root.LatencyFile()) << "nonsense\n";
        EXPECT_EQ(root.LatencyMs(), std::chrono::milliseconds(1));  // the last good value stays
    }
    EXPECT_FALSE(fs::exists(path));
    {
        Sim::BridgeRoot root(bridge, true);
        path = root.Path();
        const int fd = ::open(root.LatencyFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        // Refused to every user, root too where the file system keeps the immutable flag.
        if (fd >= 0) {
            ::close(fd);
            ASSERT_EQ(::geteuid(), 0u) << "a read-only file was opened for writing";
        }
        EXPECT_EQ(root.LatencyMs(), std::chrono::milliseconds(16));
    }
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
