#include "link/protocol.h"

#include <cstring>

#include "link/link_state.h"
#include "platform/ftdi.h"

namespace Corvane::Lumera {
namespace {

enum : uint16_t { kRead = 0, kWrite = 1 };

uint16_t Sum(const uint8_t* p, uint32_t n) {
    uint16_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s = static_cast<uint16_t>(s + p[i]);
    return s;
}

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
uint16_t Get16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
uint32_t Get32(const uint8_t* p) { uint32_t v; std::memcpy(&v, p, 4); return v; }

// Builds a request in the transaction buffer: header, optional data, checksum.
uint32_t BuildRequest(uint8_t* buf, uint16_t comando, uint32_t direccion, uint16_t cantidad,
                      const void* data, uint32_t dataLength) {
    Put16(buf + 0, comando);
    Put32(buf + 2, direccion);
    Put16(buf + 6, cantidad);
    if (dataLength > 0) std::memcpy(buf + 8, data, dataLength);
    Put16(buf + 8 + dataLength, Sum(buf, 8 + dataLength));
    return 10 + dataLength;
}

bool Send(FT_HANDLE h, const uint8_t* buf, uint32_t length) {
    uint32_t written = 0;
    return FT_Write(h, buf, length, &written) == FT_OK && written == length;
}

bool Receive(FT_HANDLE h, uint8_t* buf, uint32_t length) {
    uint32_t received = 0;
    return FT_Read(h, buf, length, &received) == FT_OK && received == length;
}

// The reply checks, in their order: checksum first, then the echoed command, address, count.
bool ReplyMatches(const uint8_t* reply, uint32_t dataLength, uint16_t comando, uint32_t direccion,
                  uint16_t cantidad) {
    if (Sum(reply, 8 + dataLength) != Get16(reply + 8 + dataLength)) return false;
    if (Get16(reply + 0) != comando) return false;
    if (Get32(reply + 2) != direccion) return false;
    return Get16(reply + 6) == cantidad;
}

}  // namespace

bool RWCReadLock(uint32_t direccion, uint16_t cantidad, void* datos) {
    if (cantidad > kMaxRun) return false;
    LinkState& link = Link();
    if (link.m_LmrHandle == nullptr) return false;
    uint8_t* buf = link.m_RWCBuffer;
    const uint32_t requestLength = BuildRequest(buf, kRead, direccion, cantidad, nullptr, 0);
    if (!Send(link.m_LmrHandle, buf, requestLength)) return false;
    if (!Receive(link.m_LmrHandle, buf, cantidad + kFrameOverhead)) return false;
    if (!ReplyMatches(buf, cantidad, kRead, direccion, cantidad)) return false;
    if (cantidad > 0) std::memcpy(datos, buf + 8, cantidad);
    return true;
}

bool RWCWriteLock(uint32_t direccion, uint16_t cantidad, const void* datos) {
    if (cantidad > kMaxRun) return false;
    LinkState& link = Link();
    if (link.m_LmrHandle == nullptr) return false;
    uint8_t* buf = link.m_RWCBuffer;
    const uint32_t requestLength = BuildRequest(buf, kWrite, direccion, cantidad, datos, cantidad);
    if (!Send(link.m_LmrHandle, buf, requestLength)) return false;
    if (!Receive(link.m_LmrHandle, buf, kFrameOverhead)) return false;
    return ReplyMatches(buf, 0, kWrite, direccion, cantidad);
}

bool RWCRead(uint32_t direccion, uint16_t cantidad, void* datos) {
    std::lock_guard lock(Link().m_LmrLock);
    return RWCReadLock(direccion, cantidad, datos);
}

bool RWCWrite(uint32_t direccion, uint16_t cantidad, const void* datos) {
    std::lock_guard lock(Link().m_LmrLock);
    return RWCWriteLock(direccion, cantidad, datos);
}

}  // namespace Corvane::Lumera
