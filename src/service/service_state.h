// One service: the link, the job state, the recorder buffers and their lock, the current
// identity, the fifteen event lists, the job engine and its two threads. Every part of the
// library below the facade is handed the parts it works on; nothing there is process-wide.
// LMRService forwards to one process-wide instance (service/default_service.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "core/job_context.h"
#include "core/job_state.h"
#include "core/recorder_buffers.h"
#include "core/recorder_lock.h"
#include "link/link_state.h"
#include "lumera/LmrIdent.h"
#include "platform/event.h"
#include "service/event_list.h"

namespace Corvane::Lumera {

struct ServiceEvents {
    std::recursive_mutex lock;  // the service's one event lock, held while handlers run
    EventList<> OnConnected{lock}, OnDisconnected{lock};
    EventList<int32_t> OnDLProgress{lock};
    EventList<> OnDLFinish{lock};
    EventList<int32_t> OnULProgress{lock};
    EventList<> OnULFinish{lock}, OnULFechayHoraError{lock}, OnULValoresFinish{lock};
    EventList<int32_t, int32_t> OnULAnalisisInit{lock};
    EventList<int32_t> OnULFdrProgress{lock};
    EventList<> OnULFdrFinish{lock}, OnULFdrFechayHoraError{lock};
    EventList<int32_t, int32_t> OnULFdrAnalisisInit{lock};
    EventList<> OnULFdrTendenciasInit{lock};
    EventList<int32_t, int32_t> OnULFdrOdsInit{lock};
};

struct JobEngine {
    AutoResetEvent m_LmrSrvStrEvent{false};  // start signal
    AutoResetEvent m_LmrSrvEndEvent{true};   // idle token
    int32_t m_LmrSrvFunction = 0;            // written by the token's owner only
};

struct ServiceState {
    // Wires the link's reports and the jobs' events to this service's event lists.
    ServiceState();
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;

    LinkState link;
    JobState jobs;
    RecorderBuffers recorder{};  // all zero bytes at first
    RecorderLock recorderLock;
    JobContext context;  // over the four parts above, with this service's event hooks

    std::mutex identLock;
    Entity::LmrIdentPtr m_Ident;  // guarded by identLock
    ServiceEvents events;
    JobEngine engine;
    std::atomic<bool> devicePathSet{false};  // the host called SetDevicePath
    std::atomic<bool> started{false};        // Init has run
    std::atomic<bool> ended{false};          // the connection thread's finish event was taken
    std::thread connectionThread;            // joinable only while an owner keeps it
    std::thread jobThread;
};

}  // namespace Corvane::Lumera
