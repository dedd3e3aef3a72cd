// The job engine: one background thread per service that runs the long jobs one at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "service/service_state.h"

namespace Corvane::Lumera {

enum JobCode : int32_t { kJobDownload = 1, kJobRouteUpload = 2, kJobRecorderUpload = 3, kJobQuit = -1 };

// The job thread of `service`: returns the idle token, waits for a start signal, runs one job,
// again.
void LMRSrvMotorThread(ServiceState* service);
// One dispatch of the job named by m_LmrSrvFunction: run, store the result, raise its finish event.
void LMRSrvMotor(ServiceState& service);

// A host's job request: takes the idle token or returns false having changed nothing.
bool RequestJob(ServiceState& service, int32_t code, const std::string& name);

// The same for an owner that runs its jobs one at a time: waits for the token (which the job
// thread returns just after the previous job's finish handlers) instead of being refused.
void RequestJobWaiting(ServiceState& service, int32_t code, const std::string& name);

// Ends the job thread of an owned service: waits for the token (a running job ends first) and
// hands it the quit code; the thread then returns, for the owner to join.
void StopJobThread(ServiceState& service);

}  // namespace Corvane::Lumera
