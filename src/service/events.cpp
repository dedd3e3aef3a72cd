// The facade's events: add and remove for the host, and the receivers through which the
// connection engine and the jobs raise them.
#include <exception>
#include <mutex>
#include <utility>

#include "core/job_events.h"
#include "link/link_events.h"
#include "link/link_state.h"
#include "lumera/LMRService.h"
#include "service/event_hooks.h"
#include "service/service_state.h"

namespace Corvane::Lumera {
namespace {

ServiceEvents& Events() { return FacadeState().events; }

// A handler's exception never reaches the engine that raised the event. For the job events the
// exception is discarded and the job goes on; for OnConnected and OnDisconnected it is contained
// the same way, so the connection thread keeps its cycle (a host that throws there would
// otherwise end the thread, or the process).
template <class List, class... Args>
void RaiseContained(List& list, Args... args) noexcept {
    try {
        list.Raise(args...);
    } catch (...) {
    }
}

// The facade's current identity (m_Ident).
void Identified(void*, Entity::LmrIdentPtr ident) {
    ServiceState& s = FacadeState();
    std::lock_guard lock(s.identLock);
    s.m_Ident = std::move(ident);
}

constexpr LinkEventHooks kLinkHooks{
    &Identified,
    [](void*) { RaiseContained(Events().OnConnected); },
    [](void*) { RaiseContained(Events().OnDisconnected); },
};

constexpr JobEventHooks kJobHooks{
    [](int32_t Value) { RaiseContained(Events().OnDLProgress, Value); },
    [] { RaiseContained(Events().OnDLFinish); },
    [](int32_t Value) { RaiseContained(Events().OnULProgress, Value); },
    [] { RaiseContained(Events().OnULFinish); },
    [] { RaiseContained(Events().OnULFechayHoraError); },
    [] { RaiseContained(Events().OnULValoresFinish); },
    [](int32_t AnlIdx, int32_t AnlCant) { RaiseContained(Events().OnULAnalisisInit, AnlIdx, AnlCant); },
    [](int32_t Value) { RaiseContained(Events().OnULFdrProgress, Value); },
    [] { RaiseContained(Events().OnULFdrFinish); },
    [] { RaiseContained(Events().OnULFdrFechayHoraError); },
    [](int32_t AnlIdx, int32_t AnlCant) { RaiseContained(Events().OnULFdrAnalisisInit, AnlIdx, AnlCant); },
    [] { RaiseContained(Events().OnULFdrTendenciasInit); },
    [](int32_t EnyIdx, int32_t MedCant) { RaiseContained(Events().OnULFdrOdsInit, EnyIdx, MedCant); },
};

// Installed while the library loads, so the engines' reports reach the facade even in a program
// that drives them without Init (the tests and benchmarks); this object file is part of every
// program that can have a handler, since adding one is defined here.
[[maybe_unused]] const bool g_installed = (InstallEventHooks(), true);

}  // namespace

void InstallEventHooks() {
    Link().events = LinkEvents{&kLinkHooks, nullptr};
    InstallJobEventHooks(&kJobHooks);
}

}  // namespace Corvane::Lumera

namespace Corvane::Lumera::Service {

// The fifteen events with their handler types. Each needs its add_ and remove_ declared in
// LMRService.h; a name here without them does not compile.
#define LUMERA_FOR_EACH_EVENT(X)                                                               \
    X(OnConnected, EventHandler) X(OnDisconnected, EventHandler)                               \
    X(OnDLProgress, ValueHandler) X(OnDLFinish, EventHandler)                                  \
    X(OnULProgress, ValueHandler) X(OnULFinish, EventHandler)                                  \
    X(OnULFechayHoraError, EventHandler) X(OnULValoresFinish, EventHandler)                    \
    X(OnULAnalisisInit, IndexHandler) X(OnULFdrProgress, ValueHandler)                         \
    X(OnULFdrFinish, EventHandler) X(OnULFdrFechayHoraError, EventHandler)                     \
    X(OnULFdrAnalisisInit, IndexHandler) X(OnULFdrTendenciasInit, EventHandler)                \
    X(OnULFdrOdsInit, IndexHandler)

#define LUMERA_EVENT(Name, HandlerType)                                                        \
    void LMRService::add_##Name(const HandlerType& handler) { Events().Name.Add(handler); }    \
    void LMRService::remove_##Name(const HandlerType& handler) { Events().Name.Remove(handler); }
LUMERA_FOR_EACH_EVENT(LUMERA_EVENT)
#undef LUMERA_EVENT
#undef LUMERA_FOR_EACH_EVENT

}  // namespace Corvane::Lumera::Service
