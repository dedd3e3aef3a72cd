// The link's trace: one line of text per transaction, into a file the host names, for finding
// out what went over the wire when something failed.
//
// A line: the time it started (UTC, microseconds), the direction, the address, the count, the
// request and reply frames in hexadecimal, how long it took, and the outcome; for a failed one
// the reply holds what arrived, as far as it arrived, so the bytes that failed are there:
//
//   2026-12-23T22:49:07.605556Z write address=0x00000096 count=4 request=0100960000000400c0c62d004e02
//   reply=01009600000004009b00 took=0.078ms ok
//
// (one line in the file). With tracing off a transaction pays one atomic load; with it on it
// formats into a buffer on its stack and writes the line with one write(), so neither way
// allocates.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/file_io.h"

namespace Corvane::Lumera {

enum class TraceOutcome {
    Ok,
    Refused,          // the count is above 502: nothing was sent
    NoDevice,         // no device is open
    SendFailed,       // the request did not go out whole
    ReplyIncomplete,  // the reply did not arrive whole before the read timeout, or the device failed
    BadChecksum,
    WrongCommand,
    WrongAddress,
    WrongCount,
};

// One link's trace: off, or writing into one file. Its file is closed when it goes.
class LinkTrace {
public:
    LinkTrace() = default;
    ~LinkTrace();
    LinkTrace(const LinkTrace&) = delete;
    LinkTrace& operator=(const LinkTrace&) = delete;

private:
    friend bool StartLinkTrace(LinkTrace&, const std::string&, std::string*);
    friend bool StopLinkTrace(LinkTrace&);
    friend bool LinkTracing(const LinkTrace&);
    friend struct TraceWriter;
    std::mutex mutex_;  // guards file_ and failed_; held while a line is written
    AppendFile file_;
    bool failed_ = false;  // a line was not written whole
    std::atomic<bool> on_{false};
};

// Starts a trace into the file at `path`, created or emptied (a trace already running is
// stopped first, as StopLinkTrace). False when the file cannot be opened; `whyNot` then says why.
bool StartLinkTrace(LinkTrace& trace, const std::string& path, std::string* whyNot);

// Stops the trace and closes its file. False when a line since StartLinkTrace could not be
// written whole (a full disk, say), or the file could not be closed; true when none was running.
bool StopLinkTrace(LinkTrace& trace);

// True while a trace runs. Cheap: the one thing a transaction does when tracing is off.
bool LinkTracing(const LinkTrace& trace);

// When a transaction started, on both clocks.
struct TraceStart {
    timespec wall{};
    std::chrono::steady_clock::time_point steady{};
};
TraceStart TraceNow();

struct TracedTransaction {
    bool write = false;
    uint32_t address = 0;
    uint32_t count = 0;
    const uint8_t* request = nullptr;  // the request frame, as far as it was built
    uint32_t requestLength = 0;
    const uint8_t* reply = nullptr;  // what arrived of the reply frame
    uint32_t replyLength = 0;
    uint32_t replyExpected = 0;  // the whole reply frame's length
    uint32_t sent = 0;           // bytes of the request written
    TraceOutcome outcome = TraceOutcome::Ok;
};

// Writes the transaction's line, when a trace runs. Any thread; lines never interleave.
void TraceTransaction(LinkTrace& trace, const TraceStart& start, const TracedTransaction& t);

// The outcome as the trace writes it ("ok", "bad checksum", ...).
const char* TraceOutcomeText(TraceOutcome outcome);

}  // namespace Corvane::Lumera
