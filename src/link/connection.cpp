// The connection engine: open device 0, configure the link, identify the instrument, switch to
// the fast bit rate when the firmware allows it, then watch the instrument until a read fails or
// the service ends.
#include "link/connection.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "platform/clock.h"
#include "platform/device_status.h"
#include "platform/ftdi.h"
#include "platform/text.h"
#include "link/link_events.h"

namespace Corvane::Lumera {
namespace {

constexpr uint32_t kInitialBitRate = 230'400;
constexpr uint32_t kFastBitRate = 3'000'000;
constexpr int16_t kFastFirmware = 30;
constexpr uint32_t kTimeoutMs = 500;
constexpr uint8_t kLatencyMs = 2;
constexpr uint32_t kTransferSize = 4096;
constexpr uint32_t kRateSwitchPauseMs = 25;
constexpr uint32_t kPollPauseMs = 250;
constexpr uint32_t kRetryPauseMs = 100;

// Reads the identity record. An instrument whose maxData cannot carry a bulk transfer (outside
// 1 to 502) is treated as one that failed to identify: the record is not taken, so no job ever
// sees an unusable packet length.
bool Identify(LinkState& link) {
    SlaveID id;
    if (!RWCRead(link, Address::Identity, Address::kSize_Identity, &id)) return false;
    if (!UsablePacketLength(id.maxData)) {
        // Said, so that a host does not take it for an instrument that never answered.
        NoteUnusableInstrument("the instrument answers, but reports a packet size (maxData) of " +
                               std::to_string(id.maxData) + " bytes, and the link needs 1 to 502");
        return false;
    }
    std::lock_guard lock(link.m_LmrLock);
    link.m_LmrId = id;
    return true;
}

bool ReadBattery(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(link, Address::Battery, Address::kSize_Battery, &link.m_BatSts);
}

bool ReadClock(LinkState& link) {
    uint32_t clock = 0;
    if (!RWCRead(link, Address::Clock, Address::kSize_Clock, &clock)) return false;
    link.m_LmrDate.store(clock);
    return true;
}

bool Running(LinkState& link) { return link.m_DoMotor.IsSet(); }

// A pause of the engine that End cuts short: true when the service still runs after it.
bool Pause(LinkState& link, uint32_t ms) {
    return link.m_DoMotor.PauseWhileSet(std::chrono::milliseconds(ms));
}

// Battery and clock in turn, 250 ms apart, until a read fails or the service ends; End wakes a
// pause at once.
void Watch(LinkState& link) {
    if (!ReadBattery(link)) return;
    for (;;) {
        if (!Pause(link, kPollPauseMs)) return;
        if (!ReadClock(link)) return;
        if (!Pause(link, kPollPauseMs)) return;
        if (!ReadBattery(link)) return;
    }
}

}  // namespace

bool LinkOpen(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    FT_HANDLE h = nullptr;
    const FT_STATUS opened = link.ownDevice ? FT_OpenNamed(link.deviceName, &h) : FT_Open(0, &h);
    link.openAttempts.fetch_add(1);
    if (opened != FT_OK) return false;
    const bool configured = FT_SetBaudRate(h, kInitialBitRate) == FT_OK &&
                            FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) == FT_OK &&
                            FT_SetTimeouts(h, kTimeoutMs, kTimeoutMs) == FT_OK &&
                            FT_SetLatencyTimer(h, kLatencyMs) == FT_OK &&
                            FT_SetUSBParameters(h, kTransferSize, kTransferSize) == FT_OK;
    if (!configured) {
        FT_Close(h);
        return false;
    }
    link.m_LmrHandle = h;
    return true;
}

// Asks the instrument for 3,000,000 bit/s and follows it; the whole switch runs under the lock
// so no other transaction uses the line while the two ends change rate.
bool LinkSwitchToFastRate(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    const uint32_t rate = kFastBitRate;
    if (!RWCWriteLock(link, Address::BitRate, Address::kSize_BitRate, &rate)) return false;
    if (FT_SetBaudRate(link.m_LmrHandle, kFastBitRate) != FT_OK) return false;
    SleepMs(kRateSwitchPauseMs);
    return true;
}

void LinkClose(LinkState& link) {
    std::lock_guard lock(link.m_LmrLock);
    if (link.m_LmrHandle != nullptr) FT_Close(link.m_LmrHandle);
    link.m_LmrHandle = nullptr;
}

void LMRGetIdent(LinkState& link) {
    SlaveID id;
    {
        std::lock_guard lock(link.m_LmrLock);
        id = link.m_LmrId;
    }
    PublishIdent(link.events, std::make_shared<const Entity::LmrIdent>(
                                  AnsiToHost(id.hardwareName, sizeof id.hardwareName),
                                  int32_t{id.hardwareVersion},
                                  AnsiToHost(id.firmwareName, sizeof id.firmwareName),
                                  int32_t{id.firmwareVersion}, int32_t{id.serialNumber}));
}

void LMRMotor(LinkState& link) {
    if (!LinkOpen(link)) return;
    const bool ready =
        Identify(link) &&
        (link.m_LmrId.firmwareVersion < kFastFirmware || LinkSwitchToFastRate(link)) &&
        ReadBattery(link) && ReadClock(link);
    if (!ready) {
        LinkClose(link);
        return;
    }
    LMRGetIdent(link);
    link.m_Conectado.store(true);
    RaiseOnConnected(link.events);

    Watch(link);

    link.m_Conectado.store(false);
    RaiseOnDisconnected(link.events);
    LinkClose(link);
}

void LMRMotorThread(LinkState* link) {
    while (Running(*link)) {
        LMRMotor(*link);
        if (!Pause(*link, kRetryPauseMs)) break;
    }
    link->m_FinishEvent.Set();
}

}  // namespace Corvane::Lumera
