// The recorder's operations: the upload job's body (job 3, on the job thread) and the clear test
// and erase (on the calling host thread). Each returns an EResult value.
#pragma once

#include <cstdint>

namespace Corvane::Lumera {

int32_t LMRSrvUpLoadFdr();
int32_t LMRSrvFdrClearTest();
int32_t LMRSrvFdrErase();

}  // namespace Corvane::Lumera
