/// @file
/// The English host API: an instrument a host opens, asks for its status, and runs jobs on, each
/// job one call that returns its outcome. It stands beside the facade LMRService
/// (lumera/LMRService.h) and does the same work, without process-wide state: an Instrument owns
/// its connection, its job thread and its job state, so a process may open one, close it and
/// open one again (or hold several, each on its own device).
///
/// @code
///   Corvane::Lumera::Instrument instrument;
///   if (instrument.Open("serial:A5XK3RJT") != Result::Ok) ...;
///   JobOutcome outcome = instrument.RecorderUpload("upload", {[](int32_t p) { ... }});
///   for (const WrittenFileInfo& f : outcome.files) ...;
/// @endcode
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lumera/DateTime.h"
#include "lumera/Device.h"
#include "lumera/Export.h"
#include "lumera/Result.h"

namespace Corvane::Lumera {

/// What the instrument and its device looked like at one moment. Every field is a copy.
struct InstrumentStatus {
    bool connected = false;        ///< the instrument answers now
    std::string device;            ///< the device path opened (symbolic links resolved), or ""
    /// @name Identity
    /// Of the connected instrument (of the last one after a disconnection); empty and 0 before
    /// one was seen.
    /// @{
    std::string hardwareName;      ///< the hardware's name, as UTF-8
    int32_t hardwareVersion = 0;   ///< the hardware's version
    std::string firmwareName;      ///< the firmware's name, as UTF-8
    int32_t firmwareVersion = 0;   ///< the firmware's version
    int32_t serialNumber = 0;      ///< the instrument's serial number
    /// @}
    int32_t batteryCharge = 0;     ///< 0 to 65535, as the instrument reports it
    int32_t batteryVoltage = 0;    ///< 0 to 65535, as the instrument reports it
    DateTime clock;                ///< the instrument's clock, as it reads (no time zone)
    int32_t latencyTimerMs = -1;   ///< the bridge's latency timer in force; -1 when not known
    /// The bytes each bulk read of a job asks for, chosen for the device; 0 while no instrument
    /// has told its packet size (or told one it cannot be read with).
    int32_t readPieceBytes = 0;
    Service::EDeviceError deviceError = Service::EDeviceError::None;  ///< why the last opening failed
    std::string deviceErrorText;   ///< the same in words, with the remedy; "" for None
};

/// One file a job wrote whole.
struct WrittenFileInfo {
    std::string path;   ///< as the job opened it: the folder or file name given, and below it
    uint64_t size = 0;  ///< its length in bytes
    /// Its SHA-256 as 64 lowercase hexadecimal digits, computed as it was written (every file of
    /// a recorder upload); "" where the job did not compute it (a route upload).
    std::string sha256;
};

/// What a job came to.
struct JobOutcome {
    Result result = Result::Ok;  ///< how the job ended
    bool clockOff = false;  ///< the instrument's clock was more than a day off: dates replaced
    /// @name Route upload counters
    /// Route points, and those not measured; Esp and Fdo analyses, and those not measured (not
    /// uploaded). 0 for the other jobs.
    /// @{
    int32_t points = 0;             ///< route points
    int32_t pointsNotMeasured = 0;  ///< route points not measured
    int32_t espAnalyses = 0;        ///< Esp analyses
    int32_t espNotMeasured = 0;     ///< Esp analyses not measured
    int32_t fdoAnalyses = 0;        ///< Fdo analyses
    int32_t fdoNotMeasured = 0;     ///< Fdo analyses not measured
    /// @}
    /// Recorder upload: the files attempted. A recorder upload whose result is Ok may still
    /// have failed files: look at filesFailed (or compare `files`).
    int32_t filesAttempted = 0;
    int32_t filesFailed = 0;  ///< recorder upload: of the files attempted, those that failed
    /// Every file the job wrote whole, in the order written (a route upload: its one file).
    std::vector<WrittenFileInfo> files;
};

/// A cancel switch a host hands to a job and sets from any thread (a signal handler included:
/// Cancel only stores an atomic flag). The job ends with Cancelled at its next check point.
class CancelToken {
public:
    /// Sets it; safe in a signal handler.
    void Cancel() noexcept { cancelled_.store(true); }
    /// True once Cancel was called (until Reset).
    bool Cancelled() const noexcept { return cancelled_.load(); }
    /// Clears it, for the next job.
    void Reset() noexcept { cancelled_.store(false); }

private:
    std::atomic<bool> cancelled_{false};
};

/// The start of one item of a job, for a host that shows them.
enum class JobItem : int32_t {
    RouteValues,       ///< route upload: the tables are read, the values come next (index 0, count 0)
    RouteAnalysis,     ///< route upload: the values of analysis `index` (1-based) of `count`
    RecorderAnalysis,  ///< recorder upload: analysis `index` (1-based) of `count`
    RecorderTrend,     ///< recorder upload: the register recording (index 0, count 0)
    RecorderOdsTest,   ///< recorder upload: ODS test `index` (its slot plus one), of `count` measurements
};

/// How a job runs. Every member may be left as it is.
struct JobOptions {
    /// Called with the progress in percent after each piece moved, on the Instrument's job
    /// thread; the job waits for it. An exception it throws is discarded.
    std::function<void(int32_t percent)> progress;
    /// Called at the start of each item, on the job thread; the job waits for it.
    std::function<void(JobItem item, int32_t index, int32_t count)> item;
    /// Called on the job thread when the instrument's clock is found more than a day off,
    /// before any date is replaced; a cancel it sets on `cancel` ends the job right after it.
    std::function<void()> clockOff;
    /// Read at every check point of the job; set before the call, the job does not start
    /// (Cancelled).
    const CancelToken* cancel = nullptr;
    /// The date the uploads stamp into measurements when the instrument's clock is more than a
    /// day off: a date and time of the computer's local time zone. Without it, the time the
    /// job starts.
    std::optional<DateTime> replacementDate;
    /// Called once, on the thread that called the job, when the job call finds `cancel` set
    /// while the job runs, or else when the job ended Cancelled with `cancel` set (so a host can
    /// say that it is cancelling); the job ends at its next check point.
    std::function<void()> cancelling;
};

struct InstrumentState;  // the library's own

/// An instrument on one device. Not copyable; movable only as a pointer. Calls from several
/// threads are allowed: jobs run one at a time (a second waits for the first), Status and Close
/// may come from any thread.
class LUMERA_API Instrument {
public:
    Instrument();
    /// Closes it (Close).
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    /// Opens the device and waits up to @p timeout for the instrument to answer. @p device is a
    /// device path (/dev/ttyUSB0, a pseudo-terminal), a /dev/serial/by-id link, "serial:NUMBER"
    /// (the bridge with that USB serial number), or "" for the device the environment variable
    /// LUMERA_DEVICE names, else the first FTDI bridge. While open, the Instrument keeps the
    /// connection: it reconnects by itself after the cable comes back.
    /// @return Ok; DeviceNotPresent, PermissionDenied, DeviceBusy, NotATerminal or DeviceFailed
    /// as the device told (Status().deviceErrorText says it in words); NoAnswer when it opened
    /// but no instrument answered; InvalidArgument when it is open already. On any result but
    /// Ok the Instrument is closed.
    Result Open(const std::string& device = "",
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    /// The same, and the wait ends with Cancelled (the Instrument closed) as soon as @p cancel
    /// is set, for a host that lets its user give up waiting (Ctrl-C).
    Result Open(const std::string& device, std::chrono::milliseconds timeout, const CancelToken& cancel);

    /// Ends the connection and the job thread, after cancelling a job that runs and waiting
    /// for it to end; the device is closed when it returns. The Instrument may be opened again.
    /// A second Close does nothing.
    void Close();

    /// True between an Open that returned Ok and Close.
    bool IsOpen() const;

    /// A snapshot of the instrument and its device (all fields empty before Open).
    InstrumentStatus Status() const;

    /// Sets the instrument's clock to the computer's UTC time. Ok, LinkFailed or NotOpen.
    Result SetClock();

    /// Writes one line per transaction into the file @p path (created or emptied) until
    /// StopTrace or Close. Called before Open, it opens the file at once and the trace takes
    /// the transactions of the next Open from the first. FileFailed when it cannot be opened
    /// (@p whyNot says why).
    Result StartTrace(const std::string& path, std::string* whyNot = nullptr);
    /// Stops the trace. FileFailed when a line could not be written whole; Ok otherwise. After
    /// Close, or an Open that failed (both stop the trace), it still tells FileFailed, once, when
    /// the trace they stopped had lost a line; NotOpen when there is no trace to tell of.
    Result StopTrace();

    /// The USB serial bridges present, in the order Open("") takes the first of them, as the
    /// system shows them, without opening any.
    static std::vector<Service::DeviceInfo> Devices();

    /// Sends the route file @p routeFile to the instrument. Ok, Cancelled, LinkFailed,
    /// FileFailed, NotARouteFile, NotOpen.
    JobOutcome RouteDownload(const std::string& routeFile, const JobOptions& options = {});
    /// Writes the instrument's route with its measurements to the route upload file @p file
    /// (nothing is left at that name on any result but Ok). Ok, Cancelled, LinkFailed,
    /// FileFailed, NotOpen; the counts of points and analyses.
    JobOutcome RouteUpload(const std::string& file, const JobOptions& options = {});
    /// Writes the recorder's analyses, register recording and ODS tests as DSF and ODM files
    /// into the folder @p folder, which must exist. Ok, Cancelled, LinkFailed,
    /// UnknownRecorderFormat, FileFailed (the folder cannot take files: nothing is read),
    /// NotOpen; filesAttempted, filesFailed and the files written.
    JobOutcome RecorderUpload(const std::string& folder, const JobOptions& options = {});

    /// Whether the recorder holds anything: Ok (it does), RecorderEmpty, LinkFailed, Busy (an
    /// upload runs), NotOpen.
    Result RecorderClearTest();
    /// Empties the recorder and sets the instrument's clock. Ok, LinkFailed, Busy, NotOpen.
    Result RecorderErase();

private:
    std::unique_ptr<InstrumentState> state_;
};

}  // namespace Corvane::Lumera
