/*
 * Forwards the connection engine's three reports to the installed receivers, directly on the
 * calling thread. A missing table or a null entry drops that report, so receivers may be installed
 * for some reports only.
 */
#include "link/link_events.h"

#include <utility>

namespace Corvane::Lumera {

void PublishIdent(const LinkEvents& events, Entity::LmrIdentPtr ident) {
    if (const LinkEventHooks* h = events.hooks; h != nullptr && h->identified != nullptr)
        h->identified(events.target, std::move(ident));
}

void RaiseOnConnected(const LinkEvents& events) {
    if (const LinkEventHooks* h = events.hooks; h != nullptr && h->connected != nullptr)
        h->connected(events.target);
}

void RaiseOnDisconnected(const LinkEvents& events) {
    if (const LinkEventHooks* h = events.hooks; h != nullptr && h->disconnected != nullptr)
        h->disconnected(events.target);
}

}  // namespace Corvane::Lumera
