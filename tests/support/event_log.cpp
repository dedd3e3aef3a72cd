#include "support/event_log.h"

#include "lumera/LMRService.h"

namespace Corvane::Lumera::Testing {
namespace {

using Service::LMRService;

#define LUMERA_EACH_EVENT(X)                                                                  \
    X(OnConnected, EventHandler, 0) X(OnDisconnected, EventHandler, 0)                         \
    X(OnDLProgress, ValueHandler, 1) X(OnDLFinish, EventHandler, 0)                             \
    X(OnULProgress, ValueHandler, 1) X(OnULFinish, EventHandler, 0)                             \
    X(OnULFechayHoraError, EventHandler, 0) X(OnULValoresFinish, EventHandler, 0)               \
    X(OnULAnalisisInit, IndexHandler, 2) X(OnULFdrProgress, ValueHandler, 1)                   \
    X(OnULFdrFinish, EventHandler, 0) X(OnULFdrFechayHoraError, EventHandler, 0)                \
    X(OnULFdrAnalisisInit, IndexHandler, 2) X(OnULFdrTendenciasInit, EventHandler, 0)          \
    X(OnULFdrOdsInit, IndexHandler, 2)

template <int Arity>
struct Recorder;
template <>
struct Recorder<0> {
    static auto Make(EventLog* log, const char* name) {
        return [log, name] { log->Record(name); };
    }
};
template <>
struct Recorder<1> {
    static auto Make(EventLog* log, const char* name) {
        return [log, name](int32_t v) { log->Record(std::string(name) + " " + std::to_string(v)); };
    }
};
template <>
struct Recorder<2> {
    static auto Make(EventLog* log, const char* name) {
        return [log, name](int32_t a, int32_t b) {
            log->Record(std::string(name) + " " + std::to_string(a) + " " + std::to_string(b));
        };
    }
};

std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

}  // namespace

EventLog::EventLog() {
#define ADD(Name, Type, Arity) \
    LMRService::add_##Name(LMRService::Type(*this, Recorder<Arity>::Make(this, #Name)));
    LUMERA_EACH_EVENT(ADD)
#undef ADD
}

EventLog::~EventLog() {
#define REMOVE(Name, Type, Arity) \
    LMRService::remove_##Name(LMRService::Type(*this, Recorder<Arity>::Make(this, #Name)));
    LUMERA_EACH_EVENT(REMOVE)
#undef REMOVE
}

void EventLog::Record(std::string entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    cv_.notify_all();
}

std::vector<std::string> EventLog::All() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> EventLog::Of(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : entries_)
        if (NameOf(e) == name) out.push_back(e);
    return out;
}

std::vector<int> EventLog::Values(const std::string& name) const {
    std::vector<int> out;
    for (const auto& e : Of(name)) out.push_back(std::stoi(e.substr(e.find(' ') + 1)));
    return out;
}

int EventLog::Count(const std::string& name) const { return static_cast<int>(Of(name).size()); }

bool EventLog::WaitFor(const std::string& name, int count, std::chrono::milliseconds deadline) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, deadline, [&] {
        int n = 0;
        for (const auto& e : entries_)
            if (NameOf(e) == name) ++n;
        return n >= count;
    });
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace Corvane::Lumera::Testing
