/*
 * Hands out a copy of one identity field, taking the link lock itself.
 */
#include "link/link_state.h"

namespace Corvane::Lumera {

int16_t CurrentMaxData(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    return link.m_LmrId.maxData;
}

}  // namespace Corvane::Lumera
