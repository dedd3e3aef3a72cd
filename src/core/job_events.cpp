#include "core/job_events.h"

namespace Corvane::Lumera {
namespace {

template <class Receiver, class... Args>
void Raise(const JobEvents& events, Receiver JobEventHooks::*receiver, Args... args) {
    const JobEventHooks* hooks = events.hooks;
    if (hooks != nullptr && hooks->*receiver != nullptr) (hooks->*receiver)(events.target, args...);
}

}  // namespace

void RaiseOnDLProgress(const JobEvents& e, int32_t Value) {
    Raise(e, &JobEventHooks::OnDLProgress, Value);
}
void RaiseOnDLFinish(const JobEvents& e) { Raise(e, &JobEventHooks::OnDLFinish); }
void RaiseOnULProgress(const JobEvents& e, int32_t Value) {
    Raise(e, &JobEventHooks::OnULProgress, Value);
}
void RaiseOnULFinish(const JobEvents& e) { Raise(e, &JobEventHooks::OnULFinish); }
void RaiseOnULFechayHoraError(const JobEvents& e) { Raise(e, &JobEventHooks::OnULFechayHoraError); }
void RaiseOnULValoresFinish(const JobEvents& e) { Raise(e, &JobEventHooks::OnULValoresFinish); }
void RaiseOnULAnalisisInit(const JobEvents& e, int32_t AnlIdx, int32_t AnlCant) {
    Raise(e, &JobEventHooks::OnULAnalisisInit, AnlIdx, AnlCant);
}
void RaiseOnULFdrProgress(const JobEvents& e, int32_t Value) {
    Raise(e, &JobEventHooks::OnULFdrProgress, Value);
}
void RaiseOnULFdrFinish(const JobEvents& e) { Raise(e, &JobEventHooks::OnULFdrFinish); }
void RaiseOnULFdrFechayHoraError(const JobEvents& e) {
    Raise(e, &JobEventHooks::OnULFdrFechayHoraError);
}
void RaiseOnULFdrAnalisisInit(const JobEvents& e, int32_t AnlIdx, int32_t AnlCant) {
    Raise(e, &JobEventHooks::OnULFdrAnalisisInit, AnlIdx, AnlCant);
}
void RaiseOnULFdrTendenciasInit(const JobEvents& e) {
    Raise(e, &JobEventHooks::OnULFdrTendenciasInit);
}
void RaiseOnULFdrOdsInit(const JobEvents& e, int32_t EnyIdx, int32_t MedCant) {
    Raise(e, &JobEventHooks::OnULFdrOdsInit, EnyIdx, MedCant);
}

}  // namespace Corvane::Lumera
