// A job run through a modelled USB bridge (lmr-sim --bridge) as lmr runs it: with the
// connection engine's polls beside it, and the library seeing the bridge through the
// simulator's system root (its pieces chosen for the chip) or not (maxData pieces, as on any
// other tty).
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Corvane::Lumera::Bench {

struct BridgeRun {
    const char* chip;  // "ft232r" or "ft232h"
    int latencyMs;
    bool seen;         // the library sees the bridge (LUMERA_SYSTEM_ROOT at the simulator's tree)
};

// The lmr-sim arguments: the bridge and its timer, fixed so that it stays what the run says
// (the library would otherwise set 1 ms in the bridge's file).
std::vector<std::string> BridgeArgs(const BridgeRun& run);
// "ft232r/latency_ms:16/pieces:bridge" or ".../pieces:maxdata".
std::string BridgeLabel(const BridgeRun& run);

// Points the library at the simulator's system root for its life (nothing when `root` is "").
class SeenThrough {
public:
    explicit SeenThrough(const std::string& root);
    ~SeenThrough();
    SeenThrough(const SeenThrough&) = delete;
    SeenThrough& operator=(const SeenThrough&) = delete;

private:
    bool set_ = false;
};

// The connection engine's watch while a job runs: the clock and the battery read in turn, 250 ms
// apart, each one transaction under the link lock.
class EnginePolls {
public:
    EnginePolls();
    ~EnginePolls();
    EnginePolls(const EnginePolls&) = delete;
    EnginePolls& operator=(const EnginePolls&) = delete;

    int Failed() const { return failed_.load(); }

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<int> failed_{0};
    std::thread thread_;
};

// The bridge runs: each chip at 16, 2 and 1 ms, seen and not.
std::vector<BridgeRun> BridgeRuns();

}  // namespace Corvane::Lumera::Bench
