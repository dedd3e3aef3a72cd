// The simulator's state as every system has it: the instrument's memory, the log of what was
// served and the faults to inject, with the serving that the system adds (Serving).
#pragma once

#include <memory>

#include "faults.h"
#include "log.h"
#include "memory.h"
#include "route_memory.h"
#include "simulator.h"

namespace Corvane::Lumera::Sim {

struct Simulator::Impl {
    Memory memory;
    TransactionLog log;
    FaultPlan faults;
    RouteMemory route{memory};
    std::unique_ptr<Serving> serving;  // destroyed first: it serves the members above
};

}  // namespace Corvane::Lumera::Sim
