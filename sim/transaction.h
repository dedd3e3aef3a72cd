// What the simulator records of each request it receives, and the faults it can inject into its
// answer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Corvane::Lumera::Sim {

// The faults the simulator can put on the wire in place of a correct reply.
//
// Whether a faulted write request still changes the instrument's memory:
//  - NoAnswer and Unplug: no. The request is lost on the way in (the instrument never took it).
//  - every other fault: yes. The instrument received and applied the request; only its reply
//    goes wrong. A write at the bit-rate register still switches the instrument's rate.
enum class Fault {
    NoAnswer,       // swallow the request, send nothing
    BadChecksum,    // a full reply whose checksum is off by one
    WrongCommand,   // a correct checksum over a reply with another comando
    WrongAddress,   // ... with another direccion
    WrongCount,     // ... with another cantidad (the frame length stays as expected)
    CutReply,       // only the first half of the reply
    Unplug,         // close the pseudo-terminal instead of answering (the device disappears)
};

// One transaction as the simulator saw it.
struct Transaction {
    uint16_t comando = 0;     // 0 read, 1 write
    uint32_t direccion = 0;
    uint16_t cantidad = 0;
    std::vector<uint8_t> datos;  // the data of a write request
    uint32_t bitRate = 0;        // the host's bit rate when the request arrived
    bool answered = false;       // false when a fault or a bad request left it unanswered
    bool checksumOk = true;      // false: the request's own checksum was wrong (never answered)
    std::optional<Fault> fault;  // the fault injected into this transaction, if any
};

}  // namespace Corvane::Lumera::Sim
