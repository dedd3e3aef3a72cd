// The instrument's replies as the transaction layer checks them: any bytes, any length, any
// timing, over the real serial path. Each input gets a fresh pseudo-terminal pair: the library
// opens the terminal side as its device (with read and write timeouts of a few milliseconds),
// the fuzzer plays the instrument on the other side. One read or write transaction runs, then
// the fuzzer checks:
//
//   - the host sent exactly the request frame (nothing at all for a count above 502);
//   - a transaction that failed left the destination as it was;
//   - a transaction that succeeded read a valid frame echoing the request, and the destination
//     holds that frame's data;
//   - when the whole reply was there in time (all of it before the start, or the part before
//     the split when the tail comes too late) the result is exactly whether that reply is
//     valid; a reply cut short by the timeout fails;
//   - no buffer is read or written past its end (the source and destination are heap blocks of
//     exactly the count, so AddressSanitizer sees any overrun; the link state that follows the
//     transaction buffer must not change).
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz_check.h"
#include "link/link_state.h"
#include "link/protocol.h"
#include "platform/ftdi.h"
#include "platform/posix/fd_io.h"
#include "reply_case.h"
#include "service/default_service.h"

namespace Corvane::Lumera::Fuzz {
namespace {

constexpr uint32_t kLinkTimeoutMs = 2;
// How long the fuzzer waits for bytes that must come through the pseudo-terminal: far more than
// they take, so that a loaded machine never makes a false report.
constexpr auto kSettle = std::chrono::seconds(2);

// A pseudo-terminal pair. `slave` is the fuzzer's own descriptor of the terminal side, kept to
// see how many bytes wait there for the library.
struct PtyPair {
    int master = -1;
    int slave = -1;
    std::string path;

    PtyPair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        Require(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0,
                "no pseudo-terminal");
        const char* name = ::ptsname(master);
        Require(name != nullptr, "no pseudo-terminal name");
        path = name;
        slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        Require(slave >= 0, "cannot open %s", path.c_str());
        Require(::fcntl(master, F_SETFL, O_NONBLOCK) == 0, "master not non-blocking");
    }
    ~PtyPair() {
        ::close(slave);
        ::close(master);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
};

int Waiting(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Waits until at least `n` bytes can be read from fd.
bool WaitForBytes(int fd, std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + kSettle;
    while (Waiting(fd) < static_cast<int>(n)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1);
        if (Waiting(fd) < static_cast<int>(n)) std::this_thread::yield();
    }
    return true;
}

void Send(int master, const uint8_t* bytes, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = FdIo::Write(master, bytes + done, n - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        Require(w < 0 && errno == EAGAIN, "cannot write to the master");
        pollfd p{master, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
}

// What the library sent: `expected` bytes once they have come through, and whatever else is
// there by then.
std::vector<uint8_t> Heard(int master, std::size_t expected) {
    WaitForBytes(master, expected);
    std::vector<uint8_t> heard;
    uint8_t chunk[1024];
    for (;;) {
        const ssize_t n = ::read(master, chunk, sizeof chunk);
        if (n <= 0) break;
        heard.insert(heard.end(), chunk, chunk + n);
    }
    return heard;
}

// The device opened by hand as the connection engine opens it, installed as the link's handle.
class OpenLink {
public:
    explicit OpenLink(const std::string& path) {
        FtSetDevicePath(path);
        std::lock_guard lock(Link().m_LmrLock);
        FT_HANDLE h = nullptr;
        Require(FT_Open(0, &h) == FT_OK, "FT_Open %s", path.c_str());
        Require(FT_SetBaudRate(h, 230400) == FT_OK, "FT_SetBaudRate");
        Require(FT_SetDataCharacteristics(h, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE) == FT_OK,
                "FT_SetDataCharacteristics");
        Require(FT_SetTimeouts(h, kLinkTimeoutMs, kLinkTimeoutMs) == FT_OK, "FT_SetTimeouts");
        Link().m_LmrHandle = h;
    }
    ~OpenLink() {
        std::lock_guard lock(Link().m_LmrLock);
        FT_Close(Link().m_LmrHandle);
        Link().m_LmrHandle = nullptr;
    }
    OpenLink(const OpenLink&) = delete;
    OpenLink& operator=(const OpenLink&) = delete;
};

// A heap block of exactly n bytes (none past it for AddressSanitizer to miss), filled with a
// pattern unlike any reply data.
std::unique_ptr<uint8_t[]> Block(std::size_t n, const std::vector<uint8_t>& contents = {}) {
    auto block = std::make_unique<uint8_t[]>(n);
    for (std::size_t i = 0; i < n; ++i) {
        block[i] = i < contents.size() ? contents[i] : static_cast<uint8_t>(0xEE ^ (i * 7));
    }
    return block;
}

bool Same(const uint8_t* a, const uint8_t* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

void RunCase(const ReplyCase& c) {
    PtyPair pty;
    OpenLink link(pty.path);

    const std::vector<uint8_t> data = c.Data();
    auto source = Block(c.cantidad, data);
    auto destination = Block(c.cantidad);
    const std::vector<uint8_t> before(destination.get(), destination.get() + c.cantidad);

    // What lies after the transaction buffer in the link state; an overrun of the buffer would
    // stay inside the object, where AddressSanitizer does not look.
    const SlaveID identity = Link().m_LmrId;
    const strBatSts battery = Link().m_BatSts;

    const uint8_t* reply = c.reply.data();
    Send(pty.master, reply, c.split);
    const bool settled = WaitForBytes(pty.slave, c.split);
    std::thread tail;
    if (c.timing == ReplyTiming::TailDuring) {
        tail = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(c.tailDelayUs));
            Send(pty.master, reply + c.split, c.reply.size() - c.split);
        });
    }

    bool ok = false;
    {
        std::lock_guard lock(Link().m_LmrLock);
        ok = c.write ? RWCWriteLock(Link(), c.direccion, c.cantidad, source.get())
                     : RWCReadLock(Link(), c.direccion, c.cantidad, destination.get());
    }
    if (tail.joinable()) tail.join();
    if (c.timing == ReplyTiming::TailLate) Send(pty.master, reply + c.split, c.reply.size() - c.split);

    Require(std::memcmp(&identity, &Link().m_LmrId, sizeof identity) == 0 &&
                std::memcmp(&battery, &Link().m_BatSts, sizeof battery) == 0,
            "the transaction wrote past its buffer into the link state");

    const std::vector<uint8_t> request = c.Refused() ? std::vector<uint8_t>{} : c.Request();
    const std::vector<uint8_t> heard = Heard(pty.master, request.size());
    Require(heard == request, "the host sent %zu bytes, the request frame has %zu (or differs)",
            heard.size(), request.size());
    Require(Same(source.get(), data.data(), data.size()), "the write changed its source");

    const std::size_t length = c.ReplyLength();
    const bool validReply = !c.Refused() && c.reply.size() >= length &&
                            AnswersRequest(reply, length, c.Comando(), c.direccion, c.cantidad);
    if (ok) {
        Require(validReply, "a transaction succeeded on a reply that does not answer its request");
        if (!c.write) {
            Require(Same(destination.get(), reply + 8, c.cantidad),
                    "the destination does not hold the reply's data");
        }
    } else {
        Require(Same(destination.get(), before.data(), c.cantidad),
                "a failed read changed its destination");
    }
    if (c.Refused()) Require(!ok, "a count of %u was not refused", unsigned{c.cantidad});
    if (settled && c.timing != ReplyTiming::TailDuring) {
        // What arrived in time decides: a valid reply that was all there must pass.
        const bool inTime = c.split >= length;
        Require(ok == (inTime && validReply), "result %d, but the reply was %s and %s", ok,
                inTime ? "there in time" : "cut short by the timeout", validReply ? "valid" : "invalid");
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace Corvane::Lumera::Fuzz;
    RunCase(DecodeReplyCase(data, size));
    return 0;
}
