// The protocol server: a thread that reads request frames from the pseudo-terminal's master,
// applies them to the memory model and writes the replies, with the instrument's bit-rate
// rules, the planned faults and, on request, the pacing of a real wire.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device_link.h"
#include "faults.h"
#include "frame.h"
#include "log.h"
#include "memory.h"
#include "pty.h"
#include "throttle.h"
#include "bridge_root.h"
#include "usb_bridge.h"

namespace Corvane::Lumera::Sim {

inline constexpr uint32_t kInitialBitRate = 230400;
inline constexpr uint32_t kFastBitRate = 3000000;

class Server {
public:
    Server(Memory& memory, TransactionLog& log, FaultPlan& faults);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Start creates the device folder, a plugged pseudo-terminal and the serving thread; Stop
    // joins the thread, closes the pseudo-terminal and removes the folder. Start and Stop are
    // called from one controlling thread; Start of a running server does nothing.
    void Start();
    void Stop();

    std::string DevicePath() const;
    // Both do nothing before Start, or when already in that state. They may be called from any
    // thread, the serving thread's hooks included, and have taken effect when they return.
    void Unplug();
    void Plug();
    bool Plugged() const { return plugged_; }

    void SetThrottle(bool on) { throttle_ = on; }
    // Hands replies over as a USB bridge would (usb_bridge.h), on top of the pacing; nothing
    // (the default) hands them over as they are written. Takes effect at once; the bridge's
    // timer starts now, and again at each plug.
    void SetBridge(std::optional<BridgeSettings> settings);
    // The system tree under which the pseudo-terminal looks like the bridge (bridge_root.h):
    // re-pointed at each plug, and its latency_timer file is the bridge's timer. Takes effect
    // at once; nothing (the default) keeps no tree.
    void SetBridgeRoot(std::unique_ptr<BridgeRoot> root);
    // The rate the instrument listens and answers at now.
    uint32_t BitRate() const { return rate_; }

private:
    struct Command {
        std::function<void()> fn;
        bool done = false;
        std::exception_ptr error;
    };

    void Run();
    // Runs `fn` on the serving thread (at once when called there or when no thread runs).
    void Execute(const std::function<void()>& fn);
    void Wake();
    void RunCommands();

    void OpenDevice();
    void CloseDevice();

    int PollTimeoutMs(WireClock::time_point now) const;
    void ReadInput();
    void CheckTimers();
    void ProcessInput();
    void Resynchronise(std::optional<Transaction> badRequest);
    void LogAlone(Transaction tx);
    void Serve(const FrameHeader& header, std::span<const uint8_t> frame);
    bool TakeHostRate(uint32_t hostRate);
    void AfterWrite(uint32_t address, std::span<const uint8_t> data);

    void Send(std::span<const uint8_t> reply, std::size_t requestLength, uint32_t hostRate);
    // Writes to the master, waiting while its buffer is full; gives up (dropping the rest) when
    // the host reads nothing for a long while, when the device goes or when a command waits.
    void WriteAll(std::span<const uint8_t> bytes);

    Memory& memory_;
    TransactionLog& log_;
    FaultPlan& faults_;

    mutable std::mutex pathMutex_;
    std::string path_;
    std::unique_ptr<DeviceLink> link_;
    PseudoTerminal pty_;
    int wake_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> plugged_{false};
    std::atomic<bool> throttle_{false};
    std::atomic<uint32_t> rate_{kInitialBitRate};

    std::mutex commandMutex_;
    std::condition_variable commandDone_;
    std::deque<Command*> commands_;

    // Input state, owned by the serving thread.
    std::vector<uint8_t> input_;
    WireClock::time_point lastInput_{};
    WireClock::time_point frameArrived_{};  // when the first byte of input_ came
    WireClock::time_point wireFree_{};      // when the host's previous request left the wire
    bool draining_ = false;
    WireClock::time_point drainUntil_{};
    std::optional<Transaction> pendingBad_;
    std::optional<BridgeSettings> bridgeSettings_;  // owned by the serving thread, as is bridge_
    std::optional<BridgeModel> bridge_;
    std::unique_ptr<BridgeRoot> root_;  // owned by the serving thread
};

}  // namespace Corvane::Lumera::Sim
