// The service object and the process-wide one that LMRService forwards to.
#include "service/default_service.h"
#include "service/event_hooks.h"

namespace Corvane::Lumera {

ServiceState::ServiceState()
    : context{link, jobs, recorder, recorderLock, JobEvents{&ServiceJobHooks(), this}} {
    link.events = LinkEvents{&ServiceLinkHooks(), this};
}

ServiceState& DefaultService() {
    static auto* state = new ServiceState;
    return *state;
}

}  // namespace Corvane::Lumera
