#include "server.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <system_error>

#include "line_rate.h"
#include "instrument_map.h"
#include "retry.h"

namespace Corvane::Lumera::Sim {

namespace {

using std::chrono::milliseconds;

// After a frame that cannot be a request, input is dropped until the line has been quiet this
// long: then the next byte is taken as the start of a frame.
constexpr milliseconds kResyncQuiet{5};
// A frame that stays incomplete this long after its last byte is dropped (the host gave up).
constexpr milliseconds kPartialFrameTimeout{100};
// A reply the host does not take in this long is dropped.
constexpr milliseconds kStuckWriteTimeout{1000};
// Paced without a bridge model, replies go out in the pieces the wire carries in 2 ms (600 bytes
// at 3,000,000 bit/s, 46 at 230,400), each when its last byte would have come: the wire's own
// limit, without the bridge's packets and latency timer (SetBridge adds those).
constexpr uint32_t kPacePiecesPerSecond = 500;

std::size_t PaceBytes(uint32_t bitRate) {
    return std::max<std::size_t>(1, bitRate / 10 / kPacePiecesPerSecond);
}

// The longest write a host sends is 502 bytes (or maxData, if the identity claims more); a
// header announcing more is taken for noise. (The instrument answers runs up to its maxData
// only, but it reads a whole frame before it judges it.)
constexpr std::size_t kMaxHostWrite = 502;

// The log entry of a request frame, before it is judged.
Transaction Heard(const FrameHeader& header, std::span<const uint8_t> frame, uint32_t hostRate) {
    Transaction tx;
    tx.comando = header.comando;
    tx.direccion = header.direccion;
    tx.cantidad = header.cantidad;
    if (header.comando == kWrite) tx.datos.assign(frame.begin() + kHeaderSize, frame.end() - 2);
    tx.bitRate = hostRate;
    return tx;
}

}  // namespace

Server::Server(Memory& memory, TransactionLog& log, FaultPlan& faults)
    : memory_(memory), log_(log), faults_(faults) {}

Server::~Server() { Stop(); }

// ---- Lifecycle and commands ----

void Server::Start() {
    if (thread_.joinable()) return;
    link_ = std::make_unique<DeviceLink>();
    {
        std::lock_guard lock(pathMutex_);
        path_ = link_->Path();
    }
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    try {
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        OpenDevice();
    } catch (...) {
        if (wake_ >= 0) close(wake_);
        wake_ = -1;
        link_.reset();
        throw;
    }
    stop_ = false;
    thread_ = std::thread(&Server::Run, this);
}

void Server::Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    Wake();
    thread_.join();
    RunCommands();  // anyone still waiting is released
    CloseDevice();
    close(wake_);
    wake_ = -1;
    link_.reset();
}

std::string Server::DevicePath() const {
    std::lock_guard lock(pathMutex_);
    return path_;
}

void Server::Unplug() {
    Execute([this] {
        if (plugged_) CloseDevice();
    });
}

void Server::Plug() {
    Execute([this] {
        if (link_ && !plugged_) OpenDevice();
    });
}

void Server::SetBridge(std::optional<BridgeSettings> settings) {
    Execute([this, settings] {
        bridgeSettings_ = settings;
        bridge_.reset();
        if (settings) bridge_.emplace(*settings, WireClock::now());
    });
}

void Server::SetBridgeRoot(std::unique_ptr<BridgeRoot> root) {
    // A shared pointer only to carry it into the command, which is copied.
    auto carried = std::make_shared<std::unique_ptr<BridgeRoot>>(std::move(root));
    Execute([this, carried] {
        root_ = std::move(*carried);
        if (root_ && plugged_) root_->PointTo(pty_.SlavePath());
    });
}

void Server::Execute(const std::function<void()>& fn) {
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
        fn();
        return;
    }
    Command command;
    command.fn = fn;
    std::unique_lock lock(commandMutex_);
    commands_.push_back(&command);
    Wake();
    commandDone_.wait(lock, [&] { return command.done; });
    if (command.error) std::rethrow_exception(command.error);
}

void Server::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
}

void Server::RunCommands() {
    std::unique_lock lock(commandMutex_);
    while (!commands_.empty()) {
        Command* command = commands_.front();
        commands_.pop_front();
        lock.unlock();
        try {
            command->fn();
        } catch (...) {
            command->error = std::current_exception();
        }
        lock.lock();
        command->done = true;
    }
    lock.unlock();
    commandDone_.notify_all();
}

void Server::OpenDevice() {
    pty_.Open();
    link_->PointTo(pty_.SlavePath());
    rate_ = kInitialBitRate;
    input_.clear();
    draining_ = false;
    if (bridgeSettings_) bridge_.emplace(*bridgeSettings_, WireClock::now());
    if (root_) root_->PointTo(pty_.SlavePath());
    plugged_ = true;
}

void Server::CloseDevice() {
    // By the time the host sees its calls fail, the instrument reads as unplugged and its path
    // is gone (so it never names a pseudo-terminal number that another one may take next).
    plugged_ = false;
    if (link_) link_->Remove();
    if (root_) root_->Unpoint();
    pty_.Close();
    input_.clear();
    draining_ = false;
    if (pendingBad_) LogAlone(*std::exchange(pendingBad_, std::nullopt));
}

// ---- The serving loop ----

void Server::Run() {
    // Wake-ups on time to the microsecond (the default slack is 50 us), for the paced wire.
    prctl(PR_SET_TIMERSLACK, 1UL);
    while (!stop_) {
        pollfd fds[2] = {{wake_, POLLIN, 0}, {pty_.Master(), POLLIN, 0}};
        const nfds_t count = pty_.IsOpen() ? 2 : 1;
        if (RetryInterrupted([&] { return poll(fds, count, PollTimeoutMs(WireClock::now())); }) < 0) {
            // Only a passing shortage of memory gets here; the thread must go on serving, or
            // commands would wait for it forever.
            std::this_thread::sleep_for(milliseconds(1));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = read(wake_, &value, sizeof value);
            RunCommands();
            continue;  // the device may have changed under fds[1]
        }
        if (count == 2 && fds[1].revents != 0) {
            if (fds[1].revents & POLLIN)
                ReadInput();
            else
                CloseDevice();  // cannot happen while our own slave end is open; never spin
        }
        CheckTimers();
        ProcessInput();
    }
}

int Server::PollTimeoutMs(WireClock::time_point now) const {
    std::optional<WireClock::time_point> until;
    if (draining_)
        until = drainUntil_;
    else if (!input_.empty())
        until = lastInput_ + kPartialFrameTimeout;
    if (!until) return -1;
    if (*until <= now) return 0;
    return static_cast<int>(std::chrono::ceil<milliseconds>(*until - now).count());
}

void Server::ReadInput() {
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = RetryInterrupted([&] { return read(pty_.Master(), buffer, sizeof buffer); });
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            CloseDevice();
            return;
        }
        const auto now = WireClock::now();
        if (draining_) {
            drainUntil_ = now + kResyncQuiet;
            continue;
        }
        if (input_.empty()) frameArrived_ = now;
        input_.insert(input_.end(), buffer, buffer + n);
        lastInput_ = now;
    }
}

void Server::CheckTimers() {
    const auto now = WireClock::now();
    if (draining_ && now >= drainUntil_) {
        draining_ = false;
        if (pendingBad_) LogAlone(*std::exchange(pendingBad_, std::nullopt));
    }
    if (!draining_ && !input_.empty() && now >= lastInput_ + kPartialFrameTimeout) input_.clear();
}

void Server::ProcessInput() {
    while (!draining_ && pty_.IsOpen() && input_.size() >= kHeaderSize) {
        const FrameHeader header =
            DecodeHeader(std::span<const uint8_t, kHeaderSize>(input_.data(), kHeaderSize));
        const auto maxData = static_cast<std::size_t>(std::max<int16_t>(memory_.Identity().maxData, 0));
        const auto length = RequestLength(header, std::max(kMaxHostWrite, maxData));
        if (!length) {
            Resynchronise(std::nullopt);
            return;
        }
        if (input_.size() < *length) return;
        const std::vector<uint8_t> frame(input_.begin(),
                                         input_.begin() + static_cast<std::ptrdiff_t>(*length));
        input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(*length));
        if (!ChecksumMatches(frame)) {
            Transaction bad = Heard(header, frame, ReadLineRate(pty_.Master()).value_or(0));
            bad.checksumOk = false;
            Resynchronise(std::move(bad));
            return;
        }
        Serve(header, frame);
        frameArrived_ = lastInput_;
    }
}

void Server::Resynchronise(std::optional<Transaction> badRequest) {
    input_.clear();
    draining_ = true;
    drainUntil_ = WireClock::now() + kResyncQuiet;
    // Logged once the line is quiet, so a host that waits for the entry and then sends its next
    // request is heard.
    pendingBad_ = std::move(badRequest);
}

void Server::LogAlone(Transaction tx) {
    tx.fault = faults_.Take(tx, log_.Count());
    tx.answered = false;
    log_.Append(std::move(tx));
}

// ---- One request ----

bool Server::TakeHostRate(uint32_t hostRate) {
    const uint32_t mine = rate_;
    if (hostRate == mine) return true;
    // The host opens every connection at the initial rate: an instrument at the fast rate
    // that hears it goes back.
    if (hostRate == kInitialBitRate && mine == kFastBitRate) {
        rate_ = kInitialBitRate;
        return true;
    }
    return false;  // a real instrument would hear only noise
}

void Server::Serve(const FrameHeader& header, std::span<const uint8_t> frame) {
    const uint32_t hostRate = ReadLineRate(pty_.Master()).value_or(0);
    Transaction tx = Heard(header, frame, hostRate);
    const bool heard = TakeHostRate(hostRate);
    const bool accepted = heard && memory_.Accepts(header.comando, header.direccion, header.cantidad);
    tx.fault = faults_.Take(tx, log_.Count());
    if (!accepted) {
        tx.answered = false;
        log_.Append(std::move(tx));
        return;
    }

    const std::optional<Fault> fault = tx.fault;
    const bool applied = !fault || AppliesRequest(*fault);
    std::vector<uint8_t> data;
    if (applied) {
        if (header.comando == kRead)
            data = memory_.HostRead(header.direccion, header.cantidad);
        else
            memory_.HostWrite(header.direccion, tx.datos);
    }
    tx.answered = (!fault || SendsWholeReply(*fault)) && pty_.IsOpen();  // a hook may unplug
    const std::vector<uint8_t> written = tx.datos;
    log_.Append(std::move(tx));

    if (fault == Fault::Unplug) {
        CloseDevice();
        return;
    }
    if (fault == Fault::NoAnswer) return;
    std::vector<uint8_t> reply = EncodeReply(header, data);
    if (fault) reply = Distort(*fault, std::move(reply));
    Send(reply, frame.size(), hostRate);
    if (header.comando == kWrite) AfterWrite(header.direccion, written);
}

void Server::AfterWrite(uint32_t address, std::span<const uint8_t> data) {
    if (address != Address::BitRate || data.size() != Address::kSize_BitRate) return;
    const uint32_t requested = GetU32(data, 0);
    if (requested == kFastBitRate && memory_.Identity().firmwareVersion >= 30)
        rate_ = kFastBitRate;
    else if (requested == kInitialBitRate)
        rate_ = kInitialBitRate;
}

// ---- Output ----

void Server::Send(std::span<const uint8_t> reply, std::size_t requestLength, uint32_t hostRate) {
    if (!throttle_ && !bridge_) {
        WriteAll(reply);
        return;
    }
    // The request was on the wire from its first byte on (or from the end of the one before),
    // and the reply follows it. Times already past are caught up at once, so the sim's own
    // latency does not add to the wire's. Unpaced, the whole reply is there at once.
    const auto now = WireClock::now();
    const auto requestEnd = throttle_ ? std::max(frameArrived_, wireFree_) + WireTime(requestLength, hostRate) : now;
    if (throttle_) wireFree_ = requestEnd;
    std::vector<Handover> pieces;
    if (bridge_) {
        if (root_) bridge_->SetLatency(root_->LatencyMs());  // what the host set, as a driver does
        std::vector<WireClock::time_point> arrivals(reply.size(), now);
        if (throttle_) {
            for (std::size_t i = 0; i < reply.size(); ++i) arrivals[i] = requestEnd + WireTime(i + 1, hostRate);
        }
        pieces = bridge_->Receive(arrivals);
    } else {
        const std::size_t pace = PaceBytes(hostRate);
        for (std::size_t sent = 0; sent < reply.size();) {
            const std::size_t piece = std::min(pace, reply.size() - sent);
            sent += piece;
            pieces.push_back({requestEnd + WireTime(sent, hostRate), piece});
        }
    }
    std::size_t sent = 0;
    for (const Handover& piece : pieces) {
        if (!pty_.IsOpen()) break;
        std::this_thread::sleep_until(piece.at);
        WriteAll(reply.subspan(sent, piece.bytes));
        sent += piece.bytes;
    }
}

void Server::WriteAll(std::span<const uint8_t> bytes) {
    while (!bytes.empty() && pty_.IsOpen()) {
        const ssize_t n = RetryInterrupted([&] { return write(pty_.Master(), bytes.data(), bytes.size()); });
        if (n > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN) return;
        pollfd fds[2] = {{pty_.Master(), POLLOUT, 0}, {wake_, POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(kStuckWriteTimeout.count()));
        if (ready <= 0 || (fds[1].revents & POLLIN) || !(fds[0].revents & POLLOUT)) return;
    }
}

}  // namespace Corvane::Lumera::Sim
