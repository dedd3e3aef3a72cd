// The recorder jobs against the simulator: recorder contents laid into its memory, the upload
// run through the facade into the test's temporary folder, and what reached the wire and the
// disk.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "link/memory_map.h"
#include "recorder_content.h"
#include "recorder_scenarios.h"
#include "support/service_fixture.h"

namespace Corvane::Lumera::Testing {

// 2024-05-06 08:00:00 UTC, instrument time: the recorded items' dates.
inline constexpr uint32_t kRecorded = 768'297'600;

// A small analysis of machine 1: `count` values (records for an orbit), velocity, direction H.
inline Sim::RecordedAnalysis SmallAnalysis(char kind, int8_t point, uint16_t count) {
    return Sim::MakeAnalysis(kind, 1, point, 0, 1, 1480, count, kRecorded);
}

// The recorder's own transactions: the format and contents words and the recorder areas (the
// connection engine's polls of battery and clock left out).
inline bool IsRecorderTraffic(const Sim::Transaction& t) {
    return t.direccion == Address::RecorderFormat || t.direccion == Address::RecorderContents ||
           (t.direccion >= Address::RegHeader && t.direccion < Address::RouteTable);
}

class RecorderTest : public ServiceTest {
protected:
    // Starts the service, waits for the connection and forgets its event.
    void Connect() {
        StartAndConnect();
        events.Clear();
    }

    void Load(const Sim::RecorderImage& image) { Sim::LoadRecorder(sim.memory(), image); }

    // Runs one recorder upload into `folder` and returns its result.
    EResult Upload(const std::string& folder) {
        const int finished = events.Count("OnULFdrFinish");
        // The idle token comes back just after the previous finish event.
        EXPECT_TRUE(WaitUntil([&] { return LMRService::UpLoadFdrInit(folder); }));
        EXPECT_TRUE(WaitFinish("OnULFdrFinish", finished + 1)) << "the recorder upload did not finish";
        return LMRService::UpLoadFdrResultado();
    }
    EResult Upload() { return Upload(dir.path().string()); }

    // Every file under the temporary folder, relative, sorted.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
            if (e.is_regular_file()) files.push_back(std::filesystem::relative(e.path(), dir.path()).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    std::uintmax_t SizeOf(const std::string& relative) const {
        return std::filesystem::file_size(dir.path() / relative);
    }

    std::vector<Sim::Transaction> RecorderTraffic() const {
        std::vector<Sim::Transaction> out;
        for (const auto& t : sim.Log()) {
            if (IsRecorderTraffic(t)) out.push_back(t);
        }
        return out;
    }

    std::vector<int> Progress() const { return events.Values("OnULFdrProgress"); }
};

}  // namespace Corvane::Lumera::Testing
