// The recorder's operations: the upload job's body (job 3, on the job thread) and the clear test
// and erase (on the calling host thread). Each returns an EResult value.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace Corvane::Lumera {

int32_t LMRSrvUpLoadFdr(JobContext& c);
int32_t LMRSrvFdrClearTest(JobContext& c);
int32_t LMRSrvFdrErase(JobContext& c);

}  // namespace Corvane::Lumera
