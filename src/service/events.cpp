// The facade's events: add and remove for the host, and the receivers through which the
// connection engine and the jobs raise them.
#include <exception>
#include <mutex>
#include <utility>

#include "core/job_events.h"
#include "link/link_events.h"
#include "lumera/LMRService.h"
#include "service/default_service.h"
#include "service/event_hooks.h"

namespace Corvane::Lumera {
namespace {

ServiceEvents& Events(void* target) { return static_cast<ServiceState*>(target)->events; }
ServiceEvents& Events() { return DefaultService().events; }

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

// The service's current identity (m_Ident).
void Identified(void* target, Entity::LmrIdentPtr ident) {
    ServiceState& s = *static_cast<ServiceState*>(target);
    std::lock_guard lock(s.identLock);
    s.m_Ident = std::move(ident);
}

constexpr LinkEventHooks kLinkHooks{
    &Identified,
    [](void* t) { RaiseContained(Events(t).OnConnected); },
    [](void* t) { RaiseContained(Events(t).OnDisconnected); },
};

constexpr JobEventHooks kJobHooks{
    [](void* t, int32_t Value) { RaiseContained(Events(t).OnDLProgress, Value); },
    [](void* t) { RaiseContained(Events(t).OnDLFinish); },
    [](void* t, int32_t Value) { RaiseContained(Events(t).OnULProgress, Value); },
    [](void* t) { RaiseContained(Events(t).OnULFinish); },
    [](void* t) { RaiseContained(Events(t).OnULFechayHoraError); },
    [](void* t) { RaiseContained(Events(t).OnULValoresFinish); },
    [](void* t, int32_t AnlIdx, int32_t AnlCant) {
        RaiseContained(Events(t).OnULAnalisisInit, AnlIdx, AnlCant);
    },
    [](void* t, int32_t Value) { RaiseContained(Events(t).OnULFdrProgress, Value); },
    [](void* t) { RaiseContained(Events(t).OnULFdrFinish); },
    [](void* t) { RaiseContained(Events(t).OnULFdrFechayHoraError); },
    [](void* t, int32_t AnlIdx, int32_t AnlCant) {
        RaiseContained(Events(t).OnULFdrAnalisisInit, AnlIdx, AnlCant);
    },
    [](void* t) { RaiseContained(Events(t).OnULFdrTendenciasInit); },
    [](void* t, int32_t EnyIdx, int32_t MedCant) {
        RaiseContained(Events(t).OnULFdrOdsInit, EnyIdx, MedCant);
    },
};

}  // namespace

const LinkEventHooks& ServiceLinkHooks() { return kLinkHooks; }
const JobEventHooks& ServiceJobHooks() { return kJobHooks; }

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
