// The route jobs' bodies, run on the job thread. Each returns an EResult value.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

int32_t LMRSrvDownLoadFromFile();  // job 1: route file -> instrument
int32_t LMRSrvUpLoadToFile();      // job 2: instrument -> route upload file

}  // namespace Corvane::Lumera
