// The record of every transaction the simulator served, with waiting on it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "transaction.h"

namespace Corvane::Lumera::Sim {

class TransactionLog {
public:
    using Predicate = std::function<bool(const std::vector<Transaction>&)>;

    void Append(Transaction tx);
    std::vector<Transaction> Snapshot() const;
    std::size_t Count() const;
    void Clear();
    // Waits until `pred` holds over the log (checked at once and after every change) or the
    // deadline passes; returns whether it held. `pred` runs under the log's lock: it must not
    // call back into the log.
    bool WaitFor(const Predicate& pred, std::chrono::milliseconds deadline) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Transaction> entries_;
};

}  // namespace Corvane::Lumera::Sim
