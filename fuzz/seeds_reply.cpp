// Seeds of the reply fuzzer: sound replies to reads and writes of every size class, and the
// faults the link meets: a bad checksum, a wrong echo, a reply cut short or too long, a reply
// that comes too late or while the host waits, counts that must be refused, raw garbage.
#include "reply_case.h"
#include "seeds.h"

namespace Corvane::Lumera::Fuzz {
namespace {

constexpr uint8_t kTimingLate = 1 << ReplyFlag::kTimingShift;
constexpr uint8_t kTimingDuring = 2 << ReplyFlag::kTimingShift;

ReplyInput Built(bool write, uint16_t count) {
    ReplyInput in;
    in.flags = static_cast<uint8_t>(ReplyFlag::kBuilt | (write ? ReplyFlag::kWrite : 0));
    in.direccion = 0x82000000u + 78u * 5u;
    in.count = count;
    in.dataSeed = 0x31;
    return in;
}

// A built reply with one byte changed, and the checksum set right again when `reseal`.
ReplyInput Edited(bool write, uint16_t count, uint16_t position, uint8_t mask, bool reseal) {
    ReplyInput in = Built(write, count);
    if (reseal) in.flags |= ReplyFlag::kReseal;
    in.tail = {static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8), mask};
    return in;
}

}  // namespace

void MakeReplySeeds(const std::filesystem::path& dir) {
    for (const int count : {0, 1, 4, 34, 256, 501, 502}) {
        PutSeed(dir, "read-" + std::to_string(count), Built(false, static_cast<uint16_t>(count)).Bytes());
        PutSeed(dir, "write-" + std::to_string(count), Built(true, static_cast<uint16_t>(count)).Bytes());
    }
    PutSeed(dir, "read-refused-503", Built(false, 503).Bytes());
    PutSeed(dir, "write-refused-519", Built(true, 519).Bytes());
    PutSeed(dir, "read-refused-65535", Built(false, 0xFFFF).Bytes());

    PutSeed(dir, "read-bad-checksum", Edited(false, 4, 12, 0x01, false).Bytes());
    PutSeed(dir, "read-wrong-comando", Edited(false, 4, 0, 0x01, true).Bytes());
    PutSeed(dir, "read-wrong-address", Edited(false, 4, 5, 0x80, true).Bytes());
    PutSeed(dir, "read-wrong-count", Edited(false, 4, 6, 0x02, true).Bytes());
    PutSeed(dir, "read-other-data", Edited(false, 4, 9, 0xFF, true).Bytes());
    PutSeed(dir, "write-bad-checksum", Edited(true, 8, 8, 0x01, false).Bytes());
    PutSeed(dir, "write-wrong-comando", Edited(true, 8, 1, 0x01, true).Bytes());
    PutSeed(dir, "write-wrong-count", Edited(true, 8, 6, 0x01, true).Bytes());

    ReplyInput cut = Built(false, 502);
    cut.adjust = -1;
    PutSeed(dir, "read-cut-short", cut.Bytes());
    ReplyInput longer = Built(false, 16);
    longer.adjust = 7;
    PutSeed(dir, "read-extra-bytes", longer.Bytes());
    ReplyInput silent = Built(true, 4);
    silent.adjust = -10;
    PutSeed(dir, "write-no-answer", silent.Bytes());

    ReplyInput late = Built(false, 100);
    late.flags |= kTimingLate;
    late.split = 60;
    PutSeed(dir, "read-tail-too-late", late.Bytes());
    ReplyInput during = Built(false, 300);
    during.flags |= kTimingDuring;
    during.split = 100;
    during.tailDelay = 20;
    PutSeed(dir, "read-tail-while-waiting", during.Bytes());
    ReplyInput ackDuring = Built(true, 40);
    ackDuring.flags |= kTimingDuring;
    ackDuring.split = 3;
    PutSeed(dir, "write-ack-while-waiting", ackDuring.Bytes());

    ReplyInput raw;
    raw.direccion = 10;
    raw.count = 4;
    raw.tail = Frame(kComandoRead, 10, 4, {0x78, 0x56, 0x34, 0x12});
    PutSeed(dir, "raw-clock-reply", raw.Bytes());
    raw.tail = {0xFF, 0x00, 0x13, 0x37, 0x00, 0x00, 0x04, 0x00, 0xAA, 0x55};
    PutSeed(dir, "raw-garbage", raw.Bytes());
}

}  // namespace Corvane::Lumera::Fuzz
