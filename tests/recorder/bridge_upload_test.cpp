// The recorder upload through a simulator that the library sees as a USB bridge (its system
// root under LUMERA_SYSTEM_ROOT): the reads come in the bridge's pieces, the progress counts
// them, and the files are byte for byte those of an upload in maxData pieces.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "recorder_fixture.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest data read of the recorder areas since `from` in the log.
uint16_t LargestRead(const std::vector<Sim::Transaction>& log, std::size_t from = 0) {
    uint16_t largest = 0;
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].comando == 0 && IsRecorderTraffic(log[i])) largest = std::max(largest, log[i].cantidad);
    }
    return largest;
}

class BridgeUpload : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        sim.SetBridge(Sim::BridgeSettings{Sim::kFullSpeedBridge, std::chrono::milliseconds(1)});
        root = sim.MakeBridgeRoot();
        ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", root.c_str(), 1), 0);
        Sim::LoadRecorderScenario(sim.memory(), Sim::RecorderScenario::BuiltIn);
    }
    void TearDown() override {
        RecorderTest::TearDown();
        ::unsetenv("LUMERA_SYSTEM_ROOT");
    }
    std::string root;
};

TEST_F(BridgeUpload, ReadsInTheBridgesPiecesAndWritesTheFilesOfAMaxDataUpload) {
    Connect();
    EXPECT_EQ(LMRService::LatencyTimer(), 1);  // the library set it, in the bridge's own file
    EXPECT_EQ(LMRService::ReadPieceSize(), 486);
    const fs::path bridged = dir.path() / "bridged";
    const fs::path plain = dir.path() / "plain";
    fs::create_directories(bridged);
    fs::create_directories(plain);
    ASSERT_EQ(Upload(bridged.string()), EResult::OK);
    EXPECT_EQ(LargestRead(sim.Log()), 486);
    const std::vector<int> progress = Progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);  // the total counts the bridge's pieces
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // The same device without the system root is a plain pseudo-terminal again: maxData.
    sim.Unplug();
    ASSERT_TRUE(events.WaitFor("OnDisconnected"));
    ::unsetenv("LUMERA_SYSTEM_ROOT");
    sim.Plug();
    ASSERT_TRUE(events.WaitFor("OnConnected"));
    EXPECT_EQ(LMRService::ReadPieceSize(), 502);
    const std::size_t from = sim.Log().size();
    ASSERT_EQ(Upload(plain.string()), EResult::OK);
    EXPECT_EQ(LargestRead(sim.Log(), from), 502);

    std::size_t compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(plain)) {
        if (!e.is_regular_file()) continue;
        const fs::path twin = bridged / fs::relative(e.path(), plain);
        EXPECT_EQ(Contents(e.path()), Contents(twin)) << twin;
        ++compared;
    }
    EXPECT_EQ(compared, 15u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
