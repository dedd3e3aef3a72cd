/*
 * Turns a bridge run into simulator arguments and a benchmark label, and holds two scoped helpers
 * that act for as long as they live. One sets an environment variable; the other runs a thread
 * that polls the link until its destructor stops and joins it.
 */
#include "support/bridge_run.h"

#include <stdlib.h>

#include <chrono>

#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Bench {

std::vector<std::string> BridgeArgs(const BridgeRun& run) {
    return {"--bridge", run.chip, "--latency-timer", std::to_string(run.latencyMs), "--latency-fixed"};
}

std::string BridgeLabel(const BridgeRun& run) {
    return std::string(run.chip) + "/latency_ms:" + std::to_string(run.latencyMs) +
           (run.seen ? "/pieces:bridge" : "/pieces:maxdata");
}

std::vector<BridgeRun> BridgeRuns() {
    std::vector<BridgeRun> runs;
    for (const char* chip : {"ft232r", "ft232h"}) {
        for (const int ms : {16, 2, 1}) {
            // 2 chips × 3 timers × 2 views give 12 runs, seen before unseen.
            for (const bool seen : {true, false}) runs.push_back({chip, ms, seen});
        }
    }
    return runs;
}

SeenThrough::SeenThrough(const std::string& root) {
    if (root.empty()) return;
    set_ = ::setenv("LUMERA_SYSTEM_ROOT", root.c_str(), 1) == 0;
}

SeenThrough::~SeenThrough() {
    if (set_) ::unsetenv("LUMERA_SYSTEM_ROOT");
}

// The thread member is declared last, so the mutex, flag and counter exist before Run uses them.
EnginePolls::EnginePolls() : thread_(&EnginePolls::Run, this) {}

EnginePolls::~EnginePolls() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void EnginePolls::Run() {
    std::unique_lock lock(mutex_);
    for (bool clock = true;; clock = !clock) {
        if (wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stop_; })) return;
        // Released during the transaction so the destructor can set the flag meanwhile; its join
        // still waits for that transaction to end.
        lock.unlock();
        bool ok = false;
        if (clock) {
            uint32_t value = 0;
            ok = RWCRead(Link(), Address::Clock, Address::kSize_Clock, &value);
        } else {
            LinkState& link = Link();
            std::lock_guard linkLock(link.m_LmrLock);
            ok = RWCReadLock(link, Address::Battery, Address::kSize_Battery, &link.m_BatSts);
        }
        if (!ok) ++failed_;
        lock.lock();
    }
}

}  // namespace Corvane::Lumera::Bench
