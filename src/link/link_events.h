// What the connection engine tells the layer above it: the instrument was identified, connected
// or disconnected. The owner of a link installs the receivers in its LinkState before any thread
// of the link runs; without them (a program that drives the link alone) each report goes nowhere.
#pragma once

#include "lumera/LmrIdent.h"

namespace Corvane::Lumera {

struct LinkEventHooks {
    void (*identified)(void* target,
                       Entity::LmrIdentPtr ident);  // the new identity, before connected
    void (*connected)(void* target);                // must not throw
    void (*disconnected)(void* target);             // must not throw
};

// Where one link's reports go: the receivers (which live as long as the link) and the object
// they report to.
struct LinkEvents {
    const LinkEventHooks* hooks = nullptr;
    void* target = nullptr;
};

// The connection engine's side.
void PublishIdent(const LinkEvents& events, Entity::LmrIdentPtr ident);
void RaiseOnConnected(const LinkEvents& events);
void RaiseOnDisconnected(const LinkEvents& events);

}  // namespace Corvane::Lumera
