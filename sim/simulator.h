// The instrument simulator: the other end of the wire. It serves the instrument's memory-access
// protocol on a pseudo-terminal, models the instrument's memory, records every transaction it
// served and injects faults on demand.
//
// The device path it publishes is a symbolic link that stays the same across unplugging and
// plugging back (each plug creates a new pseudo-terminal and re-points the link), so a host
// that names that path for device 0 finds the instrument again after a replug. While unplugged
// the path does not exist.
//
// How the instrument answers:
//  - It listens at 230400 bit/s after every plug. It answers a request only when the host's line
//    rate equals its own, except that a request at 230400 while it runs at 3000000 brings it
//    back to 230400 (the host has opened the device again). A write of the 4-byte value 3000000
//    at address 150 switches it to 3000000 once the acknowledgement is out, when its identity's
//    firmwareVersion is 30 or more; otherwise it acknowledges and stays.
//  - It answers what Memory::Accepts takes (memory.h): small objects whole, area runs of at most
//    maxData bytes. Anything else is logged and not answered.
//  - A request whose own checksum is wrong, or bytes that cannot start a request, are not
//    answered: the simulator drops input until the line has been quiet for 5 ms and then takes
//    the next byte as the start of a frame (the host recovers by reopening the device). An
//    incomplete frame is dropped 100 ms after its last byte.
//
// Every request frame heard (a known comando, checksum right or wrong) is logged, answered or
// not, before its reply is sent and after a write was applied and the memory's hooks have run;
// a bad-checksum request is logged once the line is quiet again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/wire_records.h"
#include "memory.h"
#include "transaction.h"
#include "usb_bridge.h"

namespace Corvane::Lumera::Sim {

class RouteMemory;

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal and starts serving on a thread of its own (throws
    // std::system_error when the system refuses a pseudo-terminal). Stop joins the thread and
    // removes the device folder; the destructor stops. Start, Stop and the setters are meant for
    // one controlling thread.
    void Start();
    void Stop();

    // The stable path (a symbolic link to the current pseudo-terminal) to open as device 0.
    std::string DevicePath() const;

    // Identity the instrument reports at address 1 (default: maxData 502, firmware 30,
    // names "LMR-SIM" / "SIMFW", serial 12345).
    void SetIdentity(const SlaveID& id);
    SlaveID Identity() const;
    void SetBattery(uint16_t carga, uint16_t tension);
    // The instrument clock: host UTC time plus this offset, in seconds, running.
    void SetClockOffset(int64_t seconds);
    // Sets the clock to a fixed instrument time that then runs on.
    void SetClock(uint32_t instrumentSeconds);
    uint32_t Clock() const;

    // The memory model; hold memory().Lock() to make several changes appear at once.
    // (Route and recorder contents are loaded through it; hooks react to the host's accesses.)
    Memory& memory();
    // The route memory (route_memory.h): it follows every download and then measures the route.
    RouteMemory& route();

    // The rate the instrument listens at now (230400 or 3000000).
    uint32_t BitRate() const;

    // Every transaction heard since Start or ClearLog, in order.
    std::vector<Transaction> Log() const;
    std::size_t TransactionCount() const;
    void ClearLog();
    // Waits until `count` transactions have been served (or the deadline passes).
    bool WaitForTransactions(std::size_t count, std::chrono::milliseconds deadline);
    // Waits until `pred(log)` holds (or the deadline passes). `pred` runs under the log's lock,
    // at once and after each new entry: it must not call back into the simulator's log.
    bool WaitFor(const std::function<bool(const std::vector<Transaction>&)>& pred,
                 std::chrono::milliseconds deadline);

    // Fault injection. A fault applies once, to the transaction with that 0-based index in the
    // log (counting every transaction since Start or ClearLog). A fault that meets a request the
    // instrument would not answer anyway is used up without effect. Which faults still apply a
    // write request: see Fault (transaction.h). Transaction::fault names the fault used.
    void InjectFault(Fault fault, std::size_t atTransaction);
    // The same, for the next transaction that matches the predicate (which runs on the serving
    // thread and must not inject faults itself). Faults are tried in the order injected.
    void InjectFaultWhen(Fault fault, std::function<bool(const Transaction&)> match);
    void ClearFaults();

    // Closes the pseudo-terminal now (the host's calls fail) / creates a new one behind the same
    // path. Both have taken effect when they return, do nothing before Start or when already in
    // that state, and may be called from any thread (a memory hook included).
    void Unplug();
    void Plug();
    bool Plugged() const;

    // When on, paces both directions as a wire at the host's bit rate would (10 bits a byte);
    // off (the default), the simulator answers as fast as the pseudo-terminal goes.
    void SetThrottle(bool on);
    // With settings, hands each reply over as a USB serial bridge would (usb_bridge.h): in whole
    // packets, the last, partly filled one when the bridge's latency timer runs out; on top of
    // the throttle when that is on (unpaced, a reply reaches the bridge all at once). Nothing
    // (the default) writes each reply as it is.
    void SetBridge(std::optional<BridgeSettings> settings);
    // Lays out a system tree (bridge_root.h) under which the pseudo-terminal looks like the
    // bridge of SetBridge, in `dir` or a private folder when "", and returns its path: with
    // LUMERA_SYSTEM_ROOT set to it a host finds the simulator as that chip (ttyUSB0, its by-id
    // link, its latency_timer file, which the bridge model then follows). `fixedLatency` makes
    // that file read-only. Throws std::logic_error without a bridge; removed with the simulator.
    std::string MakeBridgeRoot(bool fixedLatency = false, const std::string& dir = "");

private:
    struct Impl;     // simulator_impl.h
    struct Serving;  // the system's: simulator_serving.cpp (Linux), win32/simulator_serving.cpp
    std::unique_ptr<Impl> impl_;
};

}  // namespace Corvane::Lumera::Sim
