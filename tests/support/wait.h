// Waiting on a condition with a generous deadline: tests never sleep for a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace Corvane::Lumera::Testing {

inline constexpr std::chrono::milliseconds kDeadline{20'000};

template <class Pred>
bool WaitUntil(Pred&& pred, std::chrono::milliseconds deadline = kDeadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace Corvane::Lumera::Testing
