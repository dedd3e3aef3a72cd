// How a USB serial bridge hands the bytes it receives from the wire over to the computer.
//
// The bridge collects what comes off the wire into USB packets of a fixed size, each made of two
// status bytes and the data: 64-byte packets with 62 data bytes on a full-speed chip, 512-byte
// packets with 510 on a high-speed one. A full packet goes to the computer at once. A packet that
// is only partly filled waits for the bridge's latency timer, and goes when it runs out; the timer
// restarts with every packet handed over, the status-only packets that go while the line is idle
// included. So the last few bytes of a reply reach the computer up to one latency period after
// the wire delivered them, however fast the wire is.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "throttle.h"

namespace Corvane::Lumera::Sim {

struct BridgeChip {
    std::string_view name;
    std::size_t packetBytes;  // one USB packet, the status bytes included
    std::size_t statusBytes;
    std::size_t DataPerPacket() const { return packetBytes - statusBytes; }
};

inline constexpr BridgeChip kFullSpeedBridge{"ft232r", 64, 2};
inline constexpr BridgeChip kHighSpeedBridge{"ft232h", 512, 2};

// The chip named `name` ("ft232r" or "ft232h"), or nothing.
std::optional<BridgeChip> BridgeNamed(std::string_view name);

// The timer's range on these chips, in milliseconds.
inline constexpr int kMinLatencyMs = 1;
inline constexpr int kMaxLatencyMs = 255;
inline constexpr int kDefaultLatencyMs = 16;  // what the chip and its driver start with

struct BridgeSettings {
    BridgeChip chip = kFullSpeedBridge;
    std::chrono::milliseconds latency{kDefaultLatencyMs};
};

// One packet handed to the computer: when, and how many data bytes it carries.
struct Handover {
    WireClock::time_point at;
    std::size_t bytes = 0;
};

class BridgeModel {
public:
    // The timer starts running at `start` (when the computer opened the line).
    BridgeModel(BridgeSettings settings, WireClock::time_point start);

    // The packets that carry bytes that reach the bridge at `arrivals` (one time per byte, in
    // order, none before the arrivals of an earlier call), in the order they go.
    std::vector<Handover> Receive(std::span<const WireClock::time_point> arrivals);

    // The timer from now on (a host wrote the bridge's latency_timer file).
    void SetLatency(std::chrono::milliseconds latency) { settings_.latency = latency; }

private:
    BridgeSettings settings_;
    WireClock::time_point timerStart_;  // when the last packet went, status-only ones included
};

}  // namespace Corvane::Lumera::Sim
