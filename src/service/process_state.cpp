// The process-wide state of the service, in one place. Each object is created on first use and
// never destroyed, so the service's threads may run on while the process exits.
#include "link/link_state.h"
#include "service/job_state.h"
#include "service/service_state.h"

namespace Corvane::Lumera {

LinkState& Link() {
    static auto* state = new LinkState;
    return *state;
}

JobState& Jobs() {
    static auto* state = new JobState;
    return *state;
}

ServiceState& FacadeState() {
    static auto* state = new ServiceState;
    return *state;
}

std::recursive_mutex& EventLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

int16_t CurrentMaxData() {
    std::lock_guard lock(Link().m_LmrLock);
    return Link().m_LmrId.maxData;
}

}  // namespace Corvane::Lumera
