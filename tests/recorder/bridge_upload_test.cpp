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

// The end of the instrument block that `address` lies in: a descriptive record's 512 bytes, an
// analysis slot's header room or data room, the register records' room, an ODS slot.
uint32_t BlockEnd(uint32_t address) {
    using namespace Address;
    if (address >= AnlSlots) {
        const uint32_t slot = AnlSlots + (address - AnlSlots) / AnlSlotSize * AnlSlotSize;
        return address < slot + AnlDataOffset ? slot + AnlDataOffset : slot + AnlSlotSize;
    }
    if (address >= OdsSlots && address < AnlIndex)
        return OdsSlots + (address - OdsSlots) / OdsSlotSize * OdsSlotSize + OdsSlotSize;
    if (address >= RegRecords && address < OdsHeaders) return RegRecords + kRegMaxRecords * 94u;
    return address + 0x200;  // index, register header and status, ODS headers: blocks of 512
}

class BridgeUpload : public RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        sim.SetBridge(Sim::BridgeSettings{Sim::kFullSpeedBridge, std::chrono::milliseconds(1)});
        root = sim.MakeBridgeRoot();
        ASSERT_EQ(::setenv("LUMERA_SYSTEM_ROOT", root.c_str(), 1), 0);
        // The built-in recorder and a full ODS slot, whose last piece has no room to grow.
        Sim::RecorderImage image = Sim::BuiltInRecorder();
        image.odsTests[9] = Sim::MakeOdsTest(1480.0f, kOdsMaxMeds, kRecorded);
        Load(image);
        // What lies after each record in its block is not zero, so that any of it taken for
        // the record would show in the files.
        auto& memory = sim.memory();
        const std::pair<uint32_t, uint32_t> records[] = {{Address::AnlIndex, 10},
                                                         {Address::RegHeader, 14},
                                                         {Address::RegStatus, 64},
                                                         {Address::OdsHeaders, 170}};
        for (const auto& [address, size] : records) memory.Fill(address + size, 0x200 - size, 0xA5);
        for (uint32_t k = 0; k < image.analyses.size(); ++k)
            memory.Fill(Address::AnlHeaderAt(k) + 39, Address::AnlDataOffset - 39, 0xA5);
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
    // Every read of the recorder areas, the short ones too, ends on a 62-byte packet boundary,
    // inside its block; only the full ODS slot's last piece (227 bytes, 5 left) cannot.
    std::vector<std::pair<uint32_t, uint16_t>> partial;
    for (const Sim::Transaction& t : sim.Log()) {
        if (t.comando != 0 || !IsRecorderTraffic(t) || t.direccion < Address::RegHeader) continue;
        EXPECT_LE(t.direccion + t.cantidad, BlockEnd(t.direccion)) << std::hex << t.direccion;
        if ((t.cantidad + 10) % 62 != 0) partial.emplace_back(t.direccion, t.cantidad);
    }
    const uint32_t lastOds = Address::OdsSlotAt(9) + 68 * 486;
    EXPECT_EQ(partial, (std::vector<std::pair<uint32_t, uint16_t>>{{lastOds, 227}}));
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
    EXPECT_EQ(compared, 16u);
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
