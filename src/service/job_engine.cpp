#include "service/job_engine.h"

#include "platform/text.h"
#include "recorder/jobs.h"
#include "route/jobs.h"
#include "core/job_state.h"
#include "core/job_events.h"
#include "service/service_state.h"

namespace Corvane::Lumera {

void LMRSrvMotor(ServiceState& service) {
    JobState& jobs = service.jobs;
    JobContext& c = service.context;
    switch (service.engine.m_LmrSrvFunction) {
    case kJobDownload:
        jobs.m_LmrDLResultado.store(LMRSrvDownLoadFromFile(c));
        RaiseOnDLFinish(c.events);
        break;
    case kJobRouteUpload:
        jobs.m_LmrULResultado.store(LMRSrvUpLoadToFile(c));
        RaiseOnULFinish(c.events);
        break;
    case kJobRecorderUpload:
        jobs.m_LmrULFdrResultado.store(LMRSrvUpLoadFdr(c));
        RaiseOnULFdrFinish(c.events);
        break;
    default:
        break;
    }
}

void LMRSrvMotorThread(ServiceState* service) {
    JobEngine& engine = service->engine;
    // The idle token exists from library load, so the first wait must not signal it again: a
    // request that took it before this thread began would otherwise leave a second token free
    // for the length of that first job.
    engine.m_LmrSrvStrEvent.Wait();
    for (;;) {
        if (engine.m_LmrSrvFunction == kJobQuit) return;
        LMRSrvMotor(*service);
        // The idle token goes back only after the finish handlers have returned.
        SignalAndWait(engine.m_LmrSrvEndEvent, engine.m_LmrSrvStrEvent);
    }
}

namespace {

// The request's work once the token is taken.
void StartJob(ServiceState& service, int32_t code, const std::string& name) {
    JobEngine& engine = service.engine;
    JobState& jobs = service.jobs;
    engine.m_LmrSrvFunction = code;
    const std::string ansi = HostToAnsi(name);
    switch (code) {
    case kJobDownload:
        jobs.m_LmrDLCancel.store(false);
        jobs.m_FileNameCut = !StoreName(jobs.m_FileName, ansi.data(), ansi.size());
        break;
    case kJobRouteUpload:
        jobs.m_LmrULCancel.store(false);
        jobs.m_FileNameCut = !StoreName(jobs.m_FileName, ansi.data(), ansi.size());
        break;
    case kJobRecorderUpload:
        jobs.m_LmrULFDRCancel.store(false);
        jobs.m_PathCut = !StoreName(jobs.m_Path, ansi.data(), ansi.size());
        break;
    default:
        break;
    }
    engine.m_LmrSrvStrEvent.Set();
}

}  // namespace

bool RequestJob(ServiceState& service, int32_t code, const std::string& name) {
    if (!service.engine.m_LmrSrvEndEvent.TryWait()) return false;
    StartJob(service, code, name);
    return true;
}

void RequestJobWaiting(ServiceState& service, int32_t code, const std::string& name) {
    service.engine.m_LmrSrvEndEvent.Wait();
    StartJob(service, code, name);
}

void StopJobThread(ServiceState& service) {
    JobEngine& engine = service.engine;
    engine.m_LmrSrvEndEvent.Wait();
    engine.m_LmrSrvFunction = kJobQuit;
    engine.m_LmrSrvStrEvent.Set();
}

}  // namespace Corvane::Lumera
