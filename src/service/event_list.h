// One event's handler list.
//
// Adding appends; removing takes out the most recently added equal handler; raising calls the
// handlers present when it started, in order of addition. The list is copy-on-write, so a raising
// takes a snapshot without allocating and handlers may add or remove handlers while it runs.
// Every operation of every list takes the one class-wide re-entrant lock, held while handlers run.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lumera/Handler.h"

namespace Corvane::Lumera {

std::recursive_mutex& EventLock();

template <class... Args>
class EventList {
public:
    using HandlerType = Handler<Args...>;

    void Add(const HandlerType& h) {
        std::lock_guard lock(EventLock());
        auto next = std::make_shared<List>(*handlers_);
        next->push_back(h);
        handlers_ = std::move(next);
    }

    void Remove(const HandlerType& h) {
        std::lock_guard lock(EventLock());
        auto it = std::find(handlers_->rbegin(), handlers_->rend(), h);
        if (it == handlers_->rend()) return;
        auto next = std::make_shared<List>(*handlers_);
        next->erase(next->begin() + (handlers_->rend() - it - 1));
        handlers_ = std::move(next);
    }

    // A handler that throws ends this raising: the exception leaves Raise and the handlers after
    // it are not called.
    void Raise(Args... args) {
        std::lock_guard lock(EventLock());
        const std::shared_ptr<const List> snapshot = handlers_;
        for (const HandlerType& h : *snapshot) h(args...);
    }

    std::size_t Size() const {
        std::lock_guard lock(EventLock());
        return handlers_->size();
    }

private:
    using List = std::vector<HandlerType>;
    std::shared_ptr<const List> handlers_ = std::make_shared<const List>();
};

}  // namespace Corvane::Lumera
