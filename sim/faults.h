// Faults waiting to be injected, and what each does to a reply frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "transaction.h"

namespace Corvane::Lumera::Sim {

class FaultPlan {
public:
    using Match = std::function<bool(const Transaction&)>;

    // For the transaction with this 0-based log index.
    void At(Fault fault, std::size_t index);
    // For the next transaction that matches.
    void When(Fault fault, Match match);
    void Clear();

    // The fault for the transaction about to take log index `index`, if one is planned; that
    // fault is used up. Faults are looked at in the order they were planned. `match` runs under
    // the plan's lock: it must not plan faults itself.
    std::optional<Fault> Take(const Transaction& tx, std::size_t index);

private:
    struct Planned {
        Fault fault;
        std::optional<std::size_t> index;
        Match match;
    };
    std::mutex mutex_;
    std::vector<Planned> planned_;
};

// True for the faults after which a write request is still applied (the reply goes wrong, the
// request did not).
bool AppliesRequest(Fault fault);
// True for the faults that still put a whole reply frame on the wire.
bool SendsWholeReply(Fault fault);

// The bytes sent in place of `reply` (a correct reply frame) under a reply fault: BadChecksum,
// WrongCommand, WrongAddress, WrongCount, CutReply. Other faults leave it unchanged.
std::vector<uint8_t> Distort(Fault fault, std::vector<uint8_t> reply);

}  // namespace Corvane::Lumera::Sim
