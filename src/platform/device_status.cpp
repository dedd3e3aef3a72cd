#include "platform/device_status.h"

#include <mutex>

namespace Corvane::Lumera {
namespace {

struct Shared {
    std::mutex mutex;
    DeviceStatus status;
};

// Never destroyed: the connection thread may still note an opening while the process exits.
Shared& State() {
    static auto* shared = new Shared;
    return *shared;
}

}  // namespace

DeviceStatus CurrentDeviceStatus() {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    return shared.status;
}

void NoteOpenFailure(DeviceProblem problem, std::string text) {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.status.problem = problem;
    shared.status.problemText = std::move(text);
}

void NoteOpened(std::string path) {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.status.problem = DeviceProblem::None;
    shared.status.problemText.clear();
    shared.status.path = std::move(path);
    shared.status.latencyMs = -1;
    shared.status.latencyMethod = LatencyMethod::None;
    shared.status.usbPacketBytes = 0;
    shared.status.bitRate = 0;
}

void NoteUnusableInstrument(const std::string& why) {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.status.problem = DeviceProblem::Failed;
    shared.status.problemText = shared.status.path + ": " + why;
}

void NoteLatency(const LatencyOutcome& outcome) {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.status.latencyMs = outcome.inForceMs;
    shared.status.latencyMethod = outcome.method;
    shared.status.usbPacketBytes = outcome.usbPacketBytes;
}

void NoteBitRate(uint32_t bitRate) {
    Shared& shared = State();
    std::lock_guard lock(shared.mutex);
    shared.status.bitRate = bitRate;
}

}  // namespace Corvane::Lumera
