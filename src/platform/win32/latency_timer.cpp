/*
 * Finds the named port among the listed COM ports and reports the latency its driver holds.
 */
#include "platform/win32/latency_timer.h"

#include "platform/win32/com_ports.h"

namespace Corvane::Lumera::Win32 {

LatencyOutcome PortLatency(const std::string& port) {
    LatencyOutcome outcome;
    outcome.method = LatencyMethod::NotApplicable;
    const std::string name = PortName(port);
    for (const ComPort& listed : ListComPorts()) {
        // A negative latencyMs counts as no setting, so the outcome stays NotApplicable.
        if (listed.name != name || listed.latencyMs < 0) continue;
        outcome.method = LatencyMethod::DriverSetting;
        outcome.inForceMs = listed.latencyMs;
    }
    return outcome;
}

}  // namespace Corvane::Lumera::Win32
