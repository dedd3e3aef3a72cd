// The process-wide service that LMRService's statics forward to, and its parts. Created on first
// use and never destroyed, so its threads may run on while the process exits.
#pragma once

#include "service/service_state.h"

namespace Corvane::Lumera {

ServiceState& DefaultService();

// Its parts, for the facade (and the tests, which drive the parts of the library directly).
inline LinkState& Link() { return DefaultService().link; }
inline JobState& Jobs() { return DefaultService().jobs; }
inline RecorderBuffers& Recorder() { return DefaultService().recorder; }
inline JobContext& DefaultJobContext() { return DefaultService().context; }

}  // namespace Corvane::Lumera
