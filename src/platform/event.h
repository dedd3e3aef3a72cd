// An automatic-reset event: Set latches until one waiter takes it, which clears it again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Corvane::Lumera {

class AutoResetEvent {
public:
    explicit AutoResetEvent(bool signalled = false) : signalled_(signalled) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    // Takes the signal if it is set now; a zero timeout never blocks.
    bool TryWait() { return WaitFor(std::chrono::milliseconds(0)); }
    bool WaitFor(std::chrono::milliseconds timeout);
    void Wait();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_;
};

// Signals one event and waits for another, with no moment between at which a signal of `wait`
// could be missed (both events latch, so the order cannot lose a signal).
void SignalAndWait(AutoResetEvent& signal, AutoResetEvent& wait);

}  // namespace Corvane::Lumera
