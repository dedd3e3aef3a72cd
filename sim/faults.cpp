/*
 * Keeps a mutex-guarded list of planned faults, each tied to a log index or to a predicate, and
 * alters correct reply frames to show a given fault. Take hands a planned fault out once; the free
 * functions below it hold no state and go by the fault value alone.
 */
#include "faults.h"

#include "frame.h"

namespace Corvane::Lumera::Sim {

void FaultPlan::At(Fault fault, std::size_t index) {
    std::lock_guard lock(mutex_);
    planned_.push_back({fault, index, nullptr});
}

void FaultPlan::When(Fault fault, Match match) {
    std::lock_guard lock(mutex_);
    planned_.push_back({fault, std::nullopt, std::move(match)});
}

void FaultPlan::Clear() {
    std::lock_guard lock(mutex_);
    planned_.clear();
}

std::optional<Fault> FaultPlan::Take(const Transaction& tx, std::size_t index) {
    std::lock_guard lock(mutex_);
    for (auto it = planned_.begin(); it != planned_.end(); ++it) {
        // An entry with an index is judged by that alone; an empty predicate counts as no match,
        // since calling it would throw.
        const bool hit = it->index ? *it->index == index : (it->match && it->match(tx));
        if (hit) {
            const Fault fault = it->fault;
            planned_.erase(it);
            return fault;
        }
    }
    return std::nullopt;
}

bool AppliesRequest(Fault fault) { return fault != Fault::NoAnswer && fault != Fault::Unplug; }

bool SendsWholeReply(Fault fault) {
    return fault != Fault::NoAnswer && fault != Fault::Unplug && fault != Fault::CutReply;
}

std::vector<uint8_t> Distort(Fault fault, std::vector<uint8_t> reply) {
    const std::span<const uint8_t> bytes(reply);
    switch (fault) {
    case Fault::BadChecksum:
        // Adding 1 modulo 65536 gives a wrong sum for any frame: 0xFFFF becomes 0.
        PutU16(reply, reply.size() - 2, static_cast<uint16_t>(GetU16(bytes, reply.size() - 2) + 1));
        break;
    case Fault::WrongCommand:
        PutU16(reply, 0, GetU16(bytes, 0) == kRead ? kWrite : kRead);
        // With the sum made right again, the changed field is the only thing wrong in the frame.
        Reseal(reply);
        break;
    case Fault::WrongAddress:
        PutU32(reply, 2, GetU32(bytes, 2) + 1);
        Reseal(reply);
        break;
    case Fault::WrongCount:
        PutU16(reply, 6, static_cast<uint16_t>(GetU16(bytes, 6) + 1));
        Reseal(reply);
        break;
    case Fault::CutReply:
        // A 10-byte acknowledgement becomes 5 bytes, less than a header.
        reply.resize(reply.size() / 2);
        break;
    case Fault::NoAnswer:
    case Fault::Unplug:
        break;
    }
    return reply;
}

}  // namespace Corvane::Lumera::Sim
