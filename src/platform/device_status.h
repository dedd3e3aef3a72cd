// What the device layer last saw of the device, for the host: why the last opening failed, and
// the latency timer in force on the device opened last. One record per connection: the
// process-wide one, and one of each Instrument, which its threads write while they run under a
// DeviceStatusScope. Any thread may read a record.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/device_problem.h"
#include "platform/latency_timer.h"

namespace Corvane::Lumera {

struct DeviceStatus {
    DeviceProblem problem = DeviceProblem::None;  // of the last opening; None once one succeeds
    std::string problemText;                      // the same for the user
    std::string path;                             // the device opened last
    int latencyMs = -1;                           // its latency timer; -1 when not shown
    LatencyMethod latencyMethod = LatencyMethod::None;
    int usbPacketBytes = 0;  // its bridge's bulk-in USB packet (LatencyOutcome); 0 when not known
    uint32_t bitRate = 0;    // the line's bit rate, as last set; 0 before
};

// One connection's record.
class DeviceStatusRecord {
public:
    DeviceStatus Read() const;
    void Clear();

private:
    friend DeviceStatusRecord& CurrentDeviceStatusRecord();
    template <class Change>
    friend void ChangeCurrent(Change change);
    mutable std::mutex mutex_;
    DeviceStatus status_;
};

// For as long as it lives, the calling thread notes into `record` and reads it through
// CurrentDeviceStatus (a thread of an Instrument's connection).
class DeviceStatusScope {
public:
    explicit DeviceStatusScope(DeviceStatusRecord& record);
    ~DeviceStatusScope();
    DeviceStatusScope(const DeviceStatusScope&) = delete;
    DeviceStatusScope& operator=(const DeviceStatusScope&) = delete;

private:
    DeviceStatusRecord* previous_;
};

// The calling thread's record: its scope's, else the process-wide one.
DeviceStatusRecord& CurrentDeviceStatusRecord();
DeviceStatus CurrentDeviceStatus();

void NoteOpenFailure(DeviceProblem problem, std::string text);
void NoteOpened(std::string path);
// The device opened, but the instrument on it cannot be used: noted as Failed, "<the device
// opened last>: <why>", until the next opening clears it.
void NoteUnusableInstrument(const std::string& why);
void NoteLatency(const LatencyOutcome& outcome);
void NoteBitRate(uint32_t bitRate);

}  // namespace Corvane::Lumera
