#include "link/link_state.h"

namespace Corvane::Lumera {

LinkState& Link() {
    static auto* state = new LinkState;
    return *state;
}

int16_t CurrentMaxData(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    return link.m_LmrId.maxData;
}

}  // namespace Corvane::Lumera
