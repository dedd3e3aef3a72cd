// The connection engine: the body of the connection thread.
#pragma once

#include "link/link_state.h"

namespace Corvane::Lumera {

// Opens the link's device (device 0, or the one it names) and applies the link settings in their order (230400 bit/s, 8N1, 500 ms
// timeouts, 2 ms latency timer, 4096-byte transfers), all under the link lock, and makes it the
// link's device. False, with nothing left open, when any step fails.
bool LinkOpen(LinkState& link);
// Asks the instrument for 3,000,000 bit/s, follows it and pauses 25 ms, all under the link lock.
bool LinkSwitchToFastRate(LinkState& link);
// Closes the link's device, under the link lock.
void LinkClose(LinkState& link);

// One connection, from opening device 0 to closing it.
void LMRMotor(LinkState& link);
// The connection thread of `link`: LMRMotor while the run flag is set, 100 ms apart; then signals
// m_FinishEvent. End cuts every pause of the engine short.
void LMRMotorThread(LinkState* link);
// Builds a new identity object from m_LmrId and publishes it.
void LMRGetIdent(LinkState& link);

}  // namespace Corvane::Lumera
