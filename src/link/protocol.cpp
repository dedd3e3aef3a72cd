/*
 * Carries out framed exchanges with the instrument through the FTDI driver. All four public calls
 * end in Transact, which builds the request in the link's buffer, sends it, reads the reply into
 * the same buffer, checks it and copies the data out. Handle and buffer are shared by the link's
 * users, so the link lock must cover the whole exchange: RWCReadLock and RWCWriteLock rely on
 * their caller for it, RWCRead and RWCWrite take it themselves.
 */
#include "link/protocol.h"

#include <cstring>

#include "link/link_state.h"
#include "link/link_trace.h"
#include "platform/ftdi.h"

namespace Corvane::Lumera {
namespace {

enum : uint16_t { kRead = 0, kWrite = 1 };

// The sum wraps at 65536: 510 bytes of 255 add up to 130050, which is kept as 64514.
uint16_t Sum(const uint8_t* p, uint32_t n) {
    uint16_t s = 0;
    for (uint32_t i = 0; i < n; ++i) s = static_cast<uint16_t>(s + p[i]);
    return s;
}

// Copied bytewise because fields such as the address at offset 2 are not aligned; values keep the
// host's byte order.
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
    // A 4-byte write has its data at offset 8 and its checksum at 12, 14 bytes in all.
    Put16(buf + 8 + dataLength, Sum(buf, 8 + dataLength));
    return 10 + dataLength;
}

// The reply checks, in their order: checksum first, then the echoed command, address, count.
TraceOutcome CheckReply(const uint8_t* reply, uint32_t dataLength, uint16_t comando, uint32_t direccion,
                        uint16_t cantidad) {
    // Until the sum matches, a differing command, address or count could just be a damaged byte.
    if (Sum(reply, 8 + dataLength) != Get16(reply + 8 + dataLength)) return TraceOutcome::BadChecksum;
    if (Get16(reply + 0) != comando) return TraceOutcome::WrongCommand;
    if (Get32(reply + 2) != direccion) return TraceOutcome::WrongAddress;
    return Get16(reply + 6) == cantidad ? TraceOutcome::Ok : TraceOutcome::WrongCount;
}

// One transaction: a read (`readData` receives the reply's data) or a write (`writeData` is sent).
// Its line goes to the trace when one runs; the request is kept for it in a copy on the stack,
// since the reply arrives in the same buffer.
bool Transact(LinkState& link, uint16_t comando, uint32_t direccion, uint16_t cantidad,
              const void* writeData, void* readData) {
    const bool tracing = LinkTracing(link.trace);
    TraceStart start;
    if (tracing) start = TraceNow();
    TracedTransaction t;
    t.write = comando == kWrite;
    t.address = direccion;
    t.count = cantidad;
    uint8_t request[kFrameBufferSize];

    uint8_t* buf = link.m_RWCBuffer;
    // A write's reply carries no data, so 10 bytes are expected; a read of 34 expects 44.
    const uint32_t replyData = comando == kRead ? cantidad : 0;
    t.replyExpected = replyData + kFrameOverhead;
    t.outcome = [&] {
        // Must come before the frame is built: a count of 503 would need 513 bytes in a 512-byte
        // buffer.
        if (cantidad > kMaxRun) return TraceOutcome::Refused;
        const uint32_t requestLength =
            BuildRequest(buf, comando, direccion, cantidad, writeData, comando == kWrite ? cantidad : 0);
        if (tracing) {
            std::memcpy(request, buf, requestLength);
            t.request = request;
            t.requestLength = requestLength;
        }
        // Tested after building, so the trace shows the request even when no device is open.
        if (link.m_LmrHandle == nullptr) return TraceOutcome::NoDevice;
        if (FT_Write(link.m_LmrHandle, buf, requestLength, &t.sent) != FT_OK || t.sent != requestLength)
            return TraceOutcome::SendFailed;
        const FT_STATUS read = FT_Read(link.m_LmrHandle, buf, t.replyExpected, &t.replyLength);
        // Set before the read is judged, so the trace can show the bytes of a partial reply.
        t.reply = buf;
        if (read != FT_OK || t.replyLength != t.replyExpected) return TraceOutcome::ReplyIncomplete;
        return CheckReply(buf, replyData, comando, direccion, cantidad);
    }();
    // Written before returning, while the link lock is still held, because the reply pointer
    // refers to the shared buffer.
    if (tracing) TraceTransaction(link.trace, start, t);
    if (t.outcome != TraceOutcome::Ok) return false;
    if (replyData > 0) std::memcpy(readData, buf + 8, replyData);
    return true;
}

}  // namespace

bool RWCReadLock(LinkState& link, uint32_t direccion, uint16_t cantidad, void* datos) {
    return Transact(link, kRead, direccion, cantidad, nullptr, datos);
}

bool RWCWriteLock(LinkState& link, uint32_t direccion, uint16_t cantidad, const void* datos) {
    return Transact(link, kWrite, direccion, cantidad, datos, nullptr);
}

// Other users of the link may get in between two calls; a sequence that must stay together holds
// the lock and uses RWCReadLock and RWCWriteLock.
bool RWCRead(LinkState& link, uint32_t direccion, uint16_t cantidad, void* datos) {
    std::lock_guard lock(link.m_LmrLock);
    return RWCReadLock(link, direccion, cantidad, datos);
}

bool RWCWrite(LinkState& link, uint32_t direccion, uint16_t cantidad, const void* datos) {
    std::lock_guard lock(link.m_LmrLock);
    return RWCWriteLock(link, direccion, cantidad, datos);
}

}  // namespace Corvane::Lumera
