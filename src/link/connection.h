// The connection engine: the body of the connection thread.
#pragma once

namespace Corvane::Lumera {

// One connection, from opening device 0 to closing it.
void LMRMotor();
// The connection thread: LMRMotor while the run flag is set, 100 ms apart; then signals
// m_FinishEvent.
void LMRMotorThread(void* ignored);
// Builds a new identity object from m_LmrId and publishes it.
void LMRGetIdent();

}  // namespace Corvane::Lumera
