// Records every event the service raises, in order, as text ("OnULProgress 33"), so a test can
// wait for an event and compare whole sequences.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "support/wait.h"

namespace Corvane::Lumera::Testing {

class EventLog {
public:
    // Adds a handler to all fifteen events.
    EventLog();
    // Removes them again.
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    std::vector<std::string> All() const;
    // Only the entries whose event name is `name`, e.g. "OnULProgress".
    std::vector<std::string> Of(const std::string& name) const;
    // The integer arguments of every raising of a one-argument event, e.g. progress values.
    std::vector<int> Values(const std::string& name) const;
    int Count(const std::string& name) const;
    bool WaitFor(const std::string& name, int count = 1,
                 std::chrono::milliseconds deadline = kDeadline) const;
    void Clear();

    void Record(std::string entry);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> entries_;
};

}  // namespace Corvane::Lumera::Testing
