/*
 * Holds the transactions in one vector under one mutex and wakes the waiters after Append and
 * Clear.
 */
#include "log.h"

namespace Corvane::Lumera::Sim {

void TransactionLog::Append(Transaction tx) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(tx));
    }
    // Notified after the lock is released, so a woken waiter need not block on it.
    changed_.notify_all();
}

std::vector<Transaction> TransactionLog::Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::size_t TransactionLog::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void TransactionLog::Clear() {
    {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
    changed_.notify_all();
}

bool TransactionLog::WaitFor(const Predicate& pred, std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    // Returns the predicate's last result, so a change seen at the deadline still counts.
    return changed_.wait_for(lock, deadline, [&] { return pred(entries_); });
}

}  // namespace Corvane::Lumera::Sim
