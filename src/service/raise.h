// The library's side of the facade's events: the engines raise them through these.
// RaiseOnConnected and RaiseOnDisconnected contain a handler's exception so it never leaves the
// connection engine; the other thirteen discard it.
#pragma once

#include <cstdint>

#include "lumera/LmrIdent.h"

namespace Corvane::Lumera {

void RaiseOnConnected();
void RaiseOnDisconnected();
void RaiseOnDLProgress(int32_t Value);
void RaiseOnDLFinish();
void RaiseOnULProgress(int32_t Value);
void RaiseOnULFinish();
void RaiseOnULFechayHoraError();
void RaiseOnULValoresFinish();
void RaiseOnULAnalisisInit(int32_t AnlIdx, int32_t AnlCant);
void RaiseOnULFdrProgress(int32_t Value);
void RaiseOnULFdrFinish();
void RaiseOnULFdrFechayHoraError();
void RaiseOnULFdrAnalisisInit(int32_t AnlIdx, int32_t AnlCant);
void RaiseOnULFdrTendenciasInit();
void RaiseOnULFdrOdsInit(int32_t EnyIdx, int32_t MedCant);

// The facade's current identity (m_Ident).
void PublishIdent(Entity::LmrIdentPtr ident);

}  // namespace Corvane::Lumera
