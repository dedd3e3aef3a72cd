// The jobs' events: the route and recorder jobs and the job engine raise them through the hooks
// of their JobContext, which the service that owns the context sets before any job can run.
// Without hooks (a program that runs a job body alone) a raising goes nowhere. The receivers
// never throw: the service contains a handler's exception.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

struct JobEventHooks {
    void (*OnDLProgress)(void* target, int32_t Value);
    void (*OnDLFinish)(void* target);
    void (*OnULProgress)(void* target, int32_t Value);
    void (*OnULFinish)(void* target);
    void (*OnULFechayHoraError)(void* target);
    void (*OnULValoresFinish)(void* target);
    void (*OnULAnalisisInit)(void* target, int32_t AnlIdx, int32_t AnlCant);
    void (*OnULFdrProgress)(void* target, int32_t Value);
    void (*OnULFdrFinish)(void* target);
    void (*OnULFdrFechayHoraError)(void* target);
    void (*OnULFdrAnalisisInit)(void* target, int32_t AnlIdx, int32_t AnlCant);
    void (*OnULFdrTendenciasInit)(void* target);
    void (*OnULFdrOdsInit)(void* target, int32_t EnyIdx, int32_t MedCant);
};

// Where one context's events go: the receivers (which outlive the context) and the object they
// report to.
struct JobEvents {
    const JobEventHooks* hooks = nullptr;
    void* target = nullptr;
};

void RaiseOnDLProgress(const JobEvents& events, int32_t Value);
void RaiseOnDLFinish(const JobEvents& events);
void RaiseOnULProgress(const JobEvents& events, int32_t Value);
void RaiseOnULFinish(const JobEvents& events);
void RaiseOnULFechayHoraError(const JobEvents& events);
void RaiseOnULValoresFinish(const JobEvents& events);
void RaiseOnULAnalisisInit(const JobEvents& events, int32_t AnlIdx, int32_t AnlCant);
void RaiseOnULFdrProgress(const JobEvents& events, int32_t Value);
void RaiseOnULFdrFinish(const JobEvents& events);
void RaiseOnULFdrFechayHoraError(const JobEvents& events);
void RaiseOnULFdrAnalisisInit(const JobEvents& events, int32_t AnlIdx, int32_t AnlCant);
void RaiseOnULFdrTendenciasInit(const JobEvents& events);
void RaiseOnULFdrOdsInit(const JobEvents& events, int32_t EnyIdx, int32_t MedCant);

}  // namespace Corvane::Lumera
