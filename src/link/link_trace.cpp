/*
 * Formats each transaction into one line on the caller's stack and appends it to the trace file. A
 * transaction tests LinkTracing, takes TraceNow before the exchange and calls TraceTransaction
 * after it. The trace's mutex is held for the write but not for the formatting. The flag on_ is
 * only a quick hint read without the mutex; whether file_ is open, checked under the mutex,
 * decides if a line is written. A failed write is remembered in failed_ and reported when the
 * trace is closed.
 */
#include "link/link_trace.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "link/protocol.h"
#include "platform/file_io.h"

namespace Corvane::Lumera {
namespace {

// A line under construction in a fixed buffer: whatever does not fit is cut, never overrun.
class Line {
public:
    void Text(const char* text) { Bytes(text, std::strlen(text)); }
    void Bytes(const char* text, std::size_t n) {
        const std::size_t room = sizeof buffer_ - length_;
        if (n > room) n = room;
        std::memcpy(buffer_ + length_, text, n);
        length_ += n;
    }
    __attribute__((format(printf, 2, 3))) void Format(const char* format, ...) {
        const std::size_t room = sizeof buffer_ - length_;
        if (room == 0) return;
        std::va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer_ + length_, room, format, args);
        va_end(args);
        // vsnprintf returns the length the whole text needed and spends one byte of room on its
        // terminator. With 10 bytes of room a 12-character text stores 9, so length_ grows by 9
        // and the next piece overwrites the terminator.
        if (n > 0) length_ += static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room - 1;
    }
    void Hex(const uint8_t* bytes, uint32_t n) {
        if (n == 0) {
            Text("-");
            return;
        }
        static constexpr char kDigits[] = "0123456789abcdef";
        // Stops before a byte whose two digits would not both fit, so a cut frame still ends on a
        // whole byte.
        for (uint32_t i = 0; i < n && length_ + 2 <= sizeof buffer_; ++i) {
            buffer_[length_++] = kDigits[bytes[i] >> 4];
            buffer_[length_++] = kDigits[bytes[i] & 15];
        }
    }
    // Ends the line with a newline, which always fits.
    void End() {
        // In a full buffer the last character gives way to the newline, so a cut line still ends
        // as a line.
        if (length_ == sizeof buffer_) --length_;
        buffer_[length_++] = '\n';
    }
    const char* Data() const { return buffer_; }
    std::size_t Length() const { return length_; }

private:
    // Two whole frames in hexadecimal and the words around them.
    char buffer_[4 * kFrameBufferSize + 256];
    // Never above the buffer's size, so the subtraction that gives the remaining room cannot wrap.
    std::size_t length_ = 0;
};

}  // namespace

// Reaches a trace's insides for the functions of this file.
struct TraceWriter {
    // Closes the trace file; false when a line was lost or the close failed. Holds the mutex.
    static bool CloseLocked(LinkTrace& trace) {
        if (!trace.file_.IsOpen()) return true;
        // Cleared first, so new transactions stop preparing lines; one already being formatted
        // finds the file closed in WriteLine and is dropped.
        trace.on_.store(false, std::memory_order_relaxed);
        // Closed before failed_ is consulted, so the file is closed even when a line was lost.
        const bool closed = trace.file_.Close();
        const bool ok = closed && !trace.failed_;
        trace.failed_ = false;
        return ok;
    }
    static void WriteLine(LinkTrace& trace, const char* data, std::size_t length) {
        std::lock_guard lock(trace.mutex_);
        // Checked again under the mutex, since the trace may have stopped after the transaction
        // saw it running.
        if (!trace.file_.IsOpen()) return;
        if (!trace.file_.Write(data, length)) trace.failed_ = true;
    }
};

LinkTrace::~LinkTrace() {
    std::lock_guard lock(mutex_);
    TraceWriter::CloseLocked(*this);
}

bool StartLinkTrace(LinkTrace& trace, const std::string& path, std::string* whyNot) {
    AppendFile file;
    // The new file is opened before the running trace is touched, so a failure here leaves that
    // trace going.
    if (!file.Create(path, whyNot)) return false;
    std::lock_guard lock(trace.mutex_);
    TraceWriter::CloseLocked(trace);
    trace.file_.TakeFrom(file);
    trace.failed_ = false;
    // Set once the file is in place. Relaxed order is enough, because writers reach file_ through
    // the mutex.
    trace.on_.store(true, std::memory_order_relaxed);
    return true;
}

bool StopLinkTrace(LinkTrace& trace) {
    std::lock_guard lock(trace.mutex_);
    return TraceWriter::CloseLocked(trace);
}

bool LinkTracing(const LinkTrace& trace) { return trace.on_.load(std::memory_order_relaxed); }

TraceStart TraceNow() {
    TraceStart start;
    ::clock_gettime(CLOCK_REALTIME, &start.wall);
    // The wall clock dates the line; the steady clock measures the duration, which a clock
    // adjustment must not distort.
    start.steady = std::chrono::steady_clock::now();
    return start;
}

const char* TraceOutcomeText(TraceOutcome outcome) {
    switch (outcome) {
    case TraceOutcome::Ok: return "ok";
    case TraceOutcome::Refused: return "refused: count above 502";
    case TraceOutcome::NoDevice: return "no device open";
    case TraceOutcome::SendFailed: return "request not sent whole";
    case TraceOutcome::ReplyIncomplete: return "reply incomplete";
    case TraceOutcome::BadChecksum: return "bad checksum";
    case TraceOutcome::WrongCommand: return "wrong command in reply";
    case TraceOutcome::WrongAddress: return "wrong address in reply";
    case TraceOutcome::WrongCount: return "wrong count in reply";
    }
    return "unknown";
}

void TraceTransaction(LinkTrace& trace, const TraceStart& start, const TracedTransaction& t) {
    // Taken before any formatting, so the reported time covers the exchange and not the making of
    // the line.
    const auto took = std::chrono::steady_clock::now() - start.steady;
    Line line;
    tm utc{};
    ::gmtime_r(&start.wall.tv_sec, &utc);
    line.Format("%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ %s address=0x%08x count=%u request=", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long>(start.wall.tv_nsec / 1000), t.write ? "write" : "read",
                static_cast<unsigned>(t.address), static_cast<unsigned>(t.count));
    line.Hex(t.request, t.requestLength);
    line.Text(" reply=");
    line.Hex(t.reply, t.replyLength);
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    line.Format(" took=%.3fms %s", ms, TraceOutcomeText(t.outcome));
    // These two outcomes add how far the transfer got, such as 7 of 14 bytes.
    if (t.outcome == TraceOutcome::SendFailed) {
        line.Format(" (%u of %u bytes written)", static_cast<unsigned>(t.sent), static_cast<unsigned>(t.requestLength));
    } else if (t.outcome == TraceOutcome::ReplyIncomplete) {
        line.Format(" (%u of %u bytes)", static_cast<unsigned>(t.replyLength), static_cast<unsigned>(t.replyExpected));
    }
    line.End();
    TraceWriter::WriteLine(trace, line.Data(), line.Length());
}

}  // namespace Corvane::Lumera
