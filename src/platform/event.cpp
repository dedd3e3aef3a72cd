#include "platform/event.h"

#include <algorithm>

namespace Corvane::Lumera {
namespace {

// Longer waits are cut to this, which is still "for ever" in practice, and negative ones to
// zero, so that the deadline the standard library computes from the clock's present reading
// cannot overflow.
constexpr std::chrono::milliseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

}  // namespace

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    cv_.notify_one();
}

bool AutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    timeout = std::clamp(timeout, std::chrono::milliseconds::zero(), kLongestWait);
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}

void AutoResetEvent::Wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return signalled_; });
    signalled_ = false;
}

void SignalAndWait(AutoResetEvent& signal, AutoResetEvent& wait) {
    // Both events latch: a Set that lands between these two lines waits in `wait` for us.
    signal.Set();
    wait.Wait();
}

}  // namespace Corvane::Lumera
