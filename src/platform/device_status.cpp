#include "platform/device_status.h"

#include <utility>

namespace Corvane::Lumera {
namespace {

// The record of the calling thread's scope, or null: the process-wide one.
thread_local DeviceStatusRecord* t_record = nullptr;

}  // namespace

DeviceStatus DeviceStatusRecord::Read() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void DeviceStatusRecord::Clear() {
    std::lock_guard lock(mutex_);
    status_ = DeviceStatus{};
}

DeviceStatusScope::DeviceStatusScope(DeviceStatusRecord& record) : previous_(t_record) {
    t_record = &record;
}

DeviceStatusScope::~DeviceStatusScope() { t_record = previous_; }

DeviceStatusRecord& CurrentDeviceStatusRecord() {
    if (t_record != nullptr) return *t_record;
    // Never destroyed: the facade's connection thread may still note an opening while the
    // process exits.
    static auto* process = new DeviceStatusRecord;
    return *process;
}

template <class Change>
void ChangeCurrent(Change change) {
    DeviceStatusRecord& record = CurrentDeviceStatusRecord();
    std::lock_guard lock(record.mutex_);
    change(record.status_);
}

DeviceStatus CurrentDeviceStatus() { return CurrentDeviceStatusRecord().Read(); }

void NoteOpenFailure(DeviceProblem problem, std::string text) {
    ChangeCurrent([&](DeviceStatus& status) {
        status.problem = problem;
        status.problemText = std::move(text);
    });
}

void NoteOpened(std::string path) {
    ChangeCurrent([&](DeviceStatus& status) {
        status.problem = DeviceProblem::None;
        status.problemText.clear();
        status.path = std::move(path);
        status.latencyMs = -1;
        status.latencyMethod = LatencyMethod::None;
        status.usbPacketBytes = 0;
        status.bitRate = 0;
    });
}

void NoteUnusableInstrument(const std::string& why) {
    ChangeCurrent([&](DeviceStatus& status) {
        status.problem = DeviceProblem::Failed;
        status.problemText = status.path + ": " + why;
    });
}

void NoteLatency(const LatencyOutcome& outcome) {
    ChangeCurrent([&](DeviceStatus& status) {
        status.latencyMs = outcome.inForceMs;
        status.latencyMethod = outcome.method;
        status.usbPacketBytes = outcome.usbPacketBytes;
    });
}

void NoteBitRate(uint32_t bitRate) {
    ChangeCurrent([&](DeviceStatus& status) { status.bitRate = bitRate; });
}

}  // namespace Corvane::Lumera
