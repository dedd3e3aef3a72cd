// Unplugging and plugging back the simulated instrument, and the device path's life.
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "link/memory_map.h"
#include "sim_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

TEST_F(SimTest, TheDevicePathIsALinkToThePseudoTerminalInAPrivateFolder) {
    const fs::path path = sim.DevicePath();
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path).string().rfind("/dev/pts/", 0), 0u);
    EXPECT_EQ(path.parent_path().filename().string().rfind("lmr-sim-", 0), 0u);
}

TEST_F(SimTest, TheHostMayCloseAndReopenTheDevice) {
    ASSERT_TRUE(Read(Address::Battery, 4));
    port.reset();  // the last host descriptor goes: the simulator must not see a hang-up
    port = std::make_unique<HostPort>(sim.DevicePath());
    ASSERT_TRUE(port->IsOpen());
    EXPECT_TRUE(Read(Address::Battery, 4));
}

TEST_F(SimTest, UnplugMakesTheHostsCallsFailAndPlugBringsThePathBack) {
    const std::string path = sim.DevicePath();
    sim.Unplug();
    EXPECT_FALSE(sim.Plugged());

    const auto request = ReadRequest(Address::Battery, 4);
    errno = 0;
    EXPECT_EQ(write(port->Fd(), request.data(), request.size()), -1);
    EXPECT_EQ(errno, EIO);
    pollfd p{port->Fd(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 0), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    struct stat st {};
    EXPECT_NE(lstat(path.c_str(), &st), 0);  // no path to a stale pseudo-terminal number
    EXPECT_FALSE(HostPort(path).IsOpen());

    sim.Unplug();  // already unplugged: nothing happens
    sim.Plug();
    EXPECT_TRUE(sim.Plugged());
    EXPECT_EQ(sim.DevicePath(), path);
    port = std::make_unique<HostPort>(path);
    ASSERT_TRUE(port->IsOpen());
    EXPECT_TRUE(Read(Address::Battery, 4));
    sim.Plug();  // already plugged: the same device stays
    EXPECT_TRUE(Read(Address::Battery, 4));
}

TEST(SimLifecycle, StopRemovesTheFolderAndPlugBeforeStartDoesNothing) {
    Sim::Simulator sim;
    sim.Plug();
    sim.Unplug();
    EXPECT_FALSE(sim.Plugged());
    sim.Start();
    sim.Start();  // running already
    const fs::path path = sim.DevicePath();
    EXPECT_TRUE(fs::exists(path));
    sim.Stop();
    EXPECT_FALSE(fs::exists(path.parent_path()));
    sim.Stop();
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
