// The instrument simulator: the other end of the wire. It serves the instrument's memory-access
// protocol on a pseudo-terminal, models the instrument's memory, records every transaction it
// served and injects faults on demand.
//
// The device path it publishes is a symbolic link that stays the same across unplugging and
// plugging back (each plug creates a new pseudo-terminal and re-points the link), so a host
// that names that path for device 0 finds the instrument again after a replug.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/records.h"

namespace Corvane::Lumera::Sim {

// One transaction as the simulator saw it.
struct Transaction {
    uint16_t comando = 0;     // 0 read, 1 write
    uint32_t direccion = 0;
    uint16_t cantidad = 0;
    std::vector<uint8_t> datos;  // the data of a write request
    uint32_t bitRate = 0;        // the host's bit rate when the request arrived
    bool answered = false;       // false when a fault or a bad request left it unanswered
};

enum class Fault {
    NoAnswer,       // swallow the request, send nothing
    BadChecksum,    // a full reply whose checksum is off by one
    WrongCommand,   // a correct checksum over a reply with another comando
    WrongAddress,   // ... with another direccion
    WrongCount,     // ... with another cantidad (the frame length stays as expected)
    CutReply,       // only the first half of the reply
    Unplug,         // close the pseudo-terminal instead of answering (the device disappears)
};

class Memory;  // the instrument's memory model (memory.h)

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Creates the pseudo-terminal and starts serving on a thread of its own.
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

    // The memory model; lock it with the returned guard while you read or change it.
    // (Route and recorder contents are loaded through it.)
    Memory& memory();

    // Every transaction served since Start or ClearLog, in order.
    std::vector<Transaction> Log() const;
    std::size_t TransactionCount() const;
    void ClearLog();
    // Waits until `count` transactions have been served (or the deadline passes).
    bool WaitForTransactions(std::size_t count, std::chrono::milliseconds deadline);
    // Waits until `pred(log)` holds (or the deadline passes).
    bool WaitFor(const std::function<bool(const std::vector<Transaction>&)>& pred,
                 std::chrono::milliseconds deadline);

    // Fault injection. A fault applies once, to the transaction with that 0-based index in the
    // log (counting every transaction since Start or ClearLog).
    void InjectFault(Fault fault, std::size_t atTransaction);
    // The same, for the next transaction that matches the predicate.
    void InjectFaultWhen(Fault fault, std::function<bool(const Transaction&)> match);
    void ClearFaults();

    // Closes the pseudo-terminal now (the host's calls fail) / creates a new one behind the same
    // path.
    void Unplug();
    void Plug();
    bool Plugged() const;

    // When on, paces both directions as a wire at the host's bit rate would (10 bits a byte);
    // off (the default), the simulator answers as fast as the pseudo-terminal goes.
    void SetThrottle(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Corvane::Lumera::Sim
