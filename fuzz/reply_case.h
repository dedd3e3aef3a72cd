// One transaction of the reply fuzzer: the request the host makes and the bytes the instrument's
// side of the wire sends back, and when. Decoded from the fuzzer's bytes; the seed generator
// encodes with the same layout.
//
//   0      flags: bit 0 a write (else a read); bit 1 a built reply (else the reply bytes are
//          given raw); bit 2 reseal the built reply's checksum after the edits; bits 3-4 the
//          timing: 0 all bytes there before the transaction, 1 the tail after it (too late),
//          2 or 3 the tail written while the transaction waits
//   1-4    direccion, little-endian
//   5-6    count: below 0x8000 taken modulo 520 (so 503 to 519 are refused); from 0x8000 on
//          as it stands (refused)
//   7      data seed: byte i of the written data, and of a built read reply's data, is
//          seed + 13 i
//   8-9    built reply: lengthened (with bytes 0xA5 ^ i) or cut short by this signed amount
//   10-11  split: the bytes before it are sent before the transaction, the tail per timing
//   12     how long after the start a tail during the transaction is sent, in 10 us steps
//   13-    built reply: edits of 3 bytes each (position, little-endian, modulo the length; a
//          mask to exclusive-or there); raw reply: the reply bytes
//
// Missing bytes read as zero; a reply is at most kMaxReply bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame_model.h"

namespace Corvane::Lumera::Fuzz {

inline constexpr std::size_t kReplyHeader = 13;
inline constexpr std::size_t kMaxReply = 1024;

enum class ReplyTiming : uint8_t { UpFront, TailLate, TailDuring };

struct ReplyCase {
    bool write = false;
    uint32_t direccion = 0;
    uint16_t cantidad = 0;
    uint8_t dataSeed = 0;
    std::vector<uint8_t> reply;  // every byte the instrument's side sends, in order
    std::size_t split = 0;       // reply[0, split) is there before the transaction starts
    ReplyTiming timing = ReplyTiming::UpFront;
    uint32_t tailDelayUs = 0;

    bool Refused() const { return cantidad > kLargestRun; }
    uint16_t Comando() const { return write ? kComandoWrite : kComandoRead; }
    // Length of the reply the host waits for.
    std::size_t ReplyLength() const { return write ? 10 : std::size_t{cantidad} + 10; }

    // The host's data of a write, and the instrument's data of a built read reply.
    std::vector<uint8_t> Data() const {
        std::vector<uint8_t> d(cantidad);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(dataSeed + 13 * i);
        return d;
    }
    // The request frame the host must send.
    std::vector<uint8_t> Request() const {
        return Frame(Comando(), direccion, cantidad, write ? Data() : std::vector<uint8_t>{});
    }
    // The reply a sound instrument sends.
    std::vector<uint8_t> GoodReply() const {
        return Frame(Comando(), direccion, cantidad, write ? std::vector<uint8_t>{} : Data());
    }
};

namespace ReplyFlag {
inline constexpr uint8_t kWrite = 1 << 0;
inline constexpr uint8_t kBuilt = 1 << 1;
inline constexpr uint8_t kReseal = 1 << 2;
inline constexpr int kTimingShift = 3;
}  // namespace ReplyFlag

inline ReplyCase DecodeReplyCase(const uint8_t* data, std::size_t size) {
    const auto at = [&](std::size_t i) -> uint8_t { return i < size ? data[i] : 0; };
    const auto u16 = [&](std::size_t i) { return static_cast<uint16_t>(at(i) | at(i + 1) << 8); };

    ReplyCase c;
    const uint8_t flags = at(0);
    c.write = (flags & ReplyFlag::kWrite) != 0;
    c.direccion = static_cast<uint32_t>(at(1)) | static_cast<uint32_t>(at(2)) << 8 |
                  static_cast<uint32_t>(at(3)) << 16 | static_cast<uint32_t>(at(4)) << 24;
    const uint16_t count = u16(5);
    c.cantidad = count < 0x8000 ? static_cast<uint16_t>(count % 520) : count;
    c.dataSeed = at(7);
    const auto adjust = static_cast<int16_t>(u16(8));
    const uint16_t split = u16(10);
    c.tailDelayUs = 10u * at(12);
    const unsigned timing = (flags >> ReplyFlag::kTimingShift) & 3u;
    c.timing = timing == 0 ? ReplyTiming::UpFront
                           : timing == 1 ? ReplyTiming::TailLate : ReplyTiming::TailDuring;

    if ((flags & ReplyFlag::kBuilt) != 0) {
        c.reply = c.Refused() ? std::vector<uint8_t>{} : c.GoodReply();
        const std::size_t good = c.reply.size();
        long length = static_cast<long>(good) + adjust;
        if (length < 0) length = 0;
        if (length > static_cast<long>(kMaxReply)) length = static_cast<long>(kMaxReply);
        const std::size_t n = static_cast<std::size_t>(length);
        for (std::size_t i = good; i < n; ++i) c.reply.push_back(static_cast<uint8_t>(0xA5 ^ i));
        c.reply.resize(n);
        for (std::size_t e = kReplyHeader; n > 0 && e + 3 <= size; e += 3) {
            c.reply[u16(e) % n] ^= data[e + 2];
        }
        if ((flags & ReplyFlag::kReseal) != 0 && good > 0 && n >= good) Reseal(c.reply.data(), good);
    } else if (size > kReplyHeader) {
        const std::size_t n = size - kReplyHeader < kMaxReply ? size - kReplyHeader : kMaxReply;
        c.reply.assign(data + kReplyHeader, data + kReplyHeader + n);
    }
    c.split = c.timing == ReplyTiming::UpFront ? c.reply.size() : split % (c.reply.size() + 1);
    return c;
}

// The input bytes of a case, for the seed generator: the header fields as DecodeReplyCase reads
// them, then `tail` (edits of a built reply, or a raw reply).
struct ReplyInput {
    uint8_t flags = 0;
    uint32_t direccion = 0;
    uint16_t count = 0;
    uint8_t dataSeed = 0;
    int16_t adjust = 0;
    uint16_t split = 0;
    uint8_t tailDelay = 0;
    std::vector<uint8_t> tail;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        b.push_back(flags);
        AppendLittleEndian(b, direccion, 4);
        AppendLittleEndian(b, count, 2);
        b.push_back(dataSeed);
        AppendLittleEndian(b, static_cast<uint16_t>(adjust), 2);
        AppendLittleEndian(b, split, 2);
        b.push_back(tailDelay);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }
};

}  // namespace Corvane::Lumera::Fuzz
