// Temporary: the route jobs are not built yet.
#include "route/jobs.h"
namespace Corvane::Lumera {
int32_t LMRSrvDownLoadFromFile() { return 2; }
int32_t LMRSrvUpLoadToFile() { return 2; }
}  // namespace Corvane::Lumera
