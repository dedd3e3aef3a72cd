// One device link's state: the open device, the link lock, the transaction buffer, what the
// connection engine last read from the instrument, its trace and where its reports go. The
// service that owns the link owns this object; the link's functions are handed it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "formats/wire_records.h"
#include "link/link_events.h"
#include "link/link_trace.h"
#include "platform/event.h"
#include "platform/fair_lock.h"
#include "platform/ftdi.h"
#include "platform/run_flag.h"

namespace Corvane::Lumera {

struct LinkState {
    // Guarded by m_LmrLock: the handle is replaced, reconfigured and closed only under it, and
    // every transaction holds it from building the request to copying the reply out. The lock
    // goes to its waiters in arrival order, so a job that takes it transaction after transaction
    // never keeps the polls or a host's call waiting for more than the transactions queued
    // before them.
    FairLock m_LmrLock;
    FT_HANDLE m_LmrHandle = nullptr;
    uint8_t m_RWCBuffer[512] = {};
    SlaveID m_LmrId = Zeroed<SlaveID>();      // last identity read; kept after disconnection
    strBatSts m_BatSts = Zeroed<strBatSts>();  // last battery record read

    std::atomic<uint32_t> m_LmrDate{0};     // last clock value read
    std::atomic<bool> m_Conectado{false};
    RunFlag m_DoMotor;                       // cleared by End, never set again; wakes the pauses
    AutoResetEvent m_FinishEvent{false};     // signalled by the connection thread as it ends

    // The device the connection engine opens: FT_Open's device 0 (the process-wide choice of
    // FtSetDevicePath), or, when `ownDevice` is set, the one `deviceName` names
    // (FT_OpenNamed). Set by the owner before the connection thread starts.
    bool ownDevice = false;
    std::string deviceName;
    std::atomic<uint32_t> openAttempts{0};  // counted after each opening tried, for the owner

    LinkTrace trace;    // one line per transaction while it runs
    LinkEvents events;  // set by the owner before the connection thread starts
};

// The packet length L of bulk transfers: maxData of the current identity record, read under the
// link lock so it is never half of an update.
int16_t CurrentMaxData(LinkState& link);

// True when L can carry a bulk transfer: 1 to 502 bytes.
inline bool UsablePacketLength(int32_t L) { return L >= 1 && L <= 502; }

}  // namespace Corvane::Lumera
