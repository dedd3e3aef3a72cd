// One event's handler list.
//
// Adding appends; removing takes out the most recently added equal handler; raising calls the
// handlers present when it started, in order of addition. The list is copy-on-write, so a raising
// takes a snapshot without allocating and handlers may add or remove handlers while it runs.
// Every operation of every list of one service takes that service's one re-entrant lock (given at
// construction), held while handlers run.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lumera/Handler.h"

namespace Corvane::Lumera {

template <class... Args>
class EventList {
public:
    using HandlerType = Handler<Args...>;

    explicit EventList(std::recursive_mutex& lock) : lock_(lock) {}

    void Add(const HandlerType& h) {
        std::lock_guard lock(lock_);
        auto next = std::make_shared<List>(*handlers_);
        next->push_back(h);
        handlers_ = std::move(next);
    }

    void Remove(const HandlerType& h) {
        std::lock_guard lock(lock_);
        auto it = std::find(handlers_->rbegin(), handlers_->rend(), h);
        if (it == handlers_->rend()) return;
        auto next = std::make_shared<List>(*handlers_);
        next->erase(next->begin() + (handlers_->rend() - it - 1));
        handlers_ = std::move(next);
    }

    // A handler that throws ends this raising: the exception leaves Raise and the handlers after
    // it are not called.
    void Raise(Args... args) {
        std::lock_guard lock(lock_);
        const std::shared_ptr<const List> snapshot = handlers_;
        for (const HandlerType& h : *snapshot) h(args...);
    }

    std::size_t Size() const {
        std::lock_guard lock(lock_);
        return handlers_->size();
    }

private:
    using List = std::vector<HandlerType>;
    std::recursive_mutex& lock_;
    std::shared_ptr<const List> handlers_ = std::make_shared<const List>();
};

}  // namespace Corvane::Lumera
