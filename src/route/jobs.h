// The route jobs' bodies, run on the job thread. Each returns an EResult value.
#pragma once

#include <cstdint>

#include "core/job_context.h"

namespace Corvane::Lumera {

int32_t LMRSrvDownLoadFromFile(JobContext& c);  // job 1: route file -> instrument
int32_t LMRSrvUpLoadToFile(JobContext& c);      // job 2: instrument -> route upload file

}  // namespace Corvane::Lumera
