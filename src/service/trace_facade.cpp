// LMRService: the link's trace.
#include "link/link_trace.h"
#include "lumera/LMRService.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Service {

bool LMRService::StartTrace(const std::string& path, std::string* whyNot) {
    return StartLinkTrace(Link().trace, path, whyNot);
}

bool LMRService::StopTrace() { return StopLinkTrace(Link().trace); }

}  // namespace Corvane::Lumera::Service
