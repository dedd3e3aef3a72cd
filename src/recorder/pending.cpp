// Temporary: the recorder jobs are not built yet.
#include "recorder/jobs.h"
namespace Corvane::Lumera {
int32_t LMRSrvUpLoadFdr() { return 2; }
int32_t LMRSrvFdrClearTest() { return 2; }
int32_t LMRSrvFdrErase() { return 2; }
}  // namespace Corvane::Lumera
