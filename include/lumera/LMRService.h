/// @file
/// The service facade: the one interface a host application uses to drive the instrument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lumera/DateTime.h"
#include "lumera/Device.h"
#include "lumera/Export.h"
#include "lumera/Handler.h"
#include "lumera/LmrIdent.h"

namespace Corvane::Lumera::Service {

/// The result of a job and of the recorder test and erase, a 32-bit signed value.
enum class EResult : int32_t {
    /// The operation completed. Also every stored job result before the first job of its kind.
    OK = 0,
    /// The job stopped because the host cancelled it.
    Cancel = 1,
    /// A transaction with the instrument failed (no instrument, link error, reply rejected).
    ComErr = 2,
    /// The recorder upload found a recorder layout it does not read.
    VersionErr = 3,
    /// Opening, reading or writing a file failed, or its name did not fit in 260 bytes.
    FileErr = 4,
    /// The file given to the route download is not a route file.
    FileTypeErr = 5,
    /// The recorder holds nothing (FdrClearTest).
    FdrEmpty = 6,
    /// FdrClearTest, FdrErase: a recorder upload is running; nothing was done.
    Busy = 7,
};

/// The name of a result: "OK", "Cancel", ...; "EResult(n)" for a value outside the enumeration.
LUMERA_API std::string ToString(EResult r);

/// The service facade: static operations only, callable from any thread.
///
/// Call Init once per process, before anything that touches the instrument. The service then
/// runs two threads of its own:
///   - the **connection thread** finds the instrument on the first USB serial bridge (or the
///     device SetDevicePath chose), identifies it, raises OnConnected, reads its battery and
///     clock in turn every 250 ms, and on the first failed read (or after End) raises
///     OnDisconnected, closes the device and, while the service runs, looks again 100 ms later;
///   - the **job thread** runs the long jobs (route download, route upload, recorder upload)
///     one at a time; the host follows a job through its events and reads its result and
///     counters afterwards.
///
/// **Events.** Each event has an add_ and a remove_ operation. Handlers run synchronously on
/// the raising thread, which waits for them: OnConnected and OnDisconnected on the connection
/// thread, the other thirteen on the job thread. Handlers of one event run in the order they
/// were added; a handler added twice runs twice. A raising calls the handlers that were in the
/// list when it started: one added or removed meanwhile takes effect from the next raising. One
/// class-wide re-entrant lock is held while any handler runs and by every add_ and remove_, so
/// raisings never overlap and a host thread that adds or removes a handler waits while a
/// handler runs elsewhere. A handler may add and remove handlers and call any operation of the
/// facade on its own thread; it must not wait for another thread that is raising an event or
/// adding or removing a handler. An exception thrown by a handler is caught and discarded: the
/// handlers after it in that list are skipped for that raising, and the thread that raised the
/// event goes on as if the handler had returned.
///
/// **Before Init** no thread runs: Conectado is false, Ident null, the battery values 0, Fecha
/// 2000-01-01 00:00:00; AjustarFecha returns false and FdrClearTest and FdrErase return ComErr,
/// since there is no link. A job request is accepted, but its job runs only once Init has started
/// the job thread.
///
/// **After End** the connection thread raises OnDisconnected (if it was connected), closes the
/// device and ends; Conectado stays false and Ident, the battery values and Fecha keep the last
/// values read. The job thread is not stopped: a running job runs to its end, and later requests
/// are still accepted, but with no link their jobs end with ComErr (or with a file result found
/// before the first transaction). The service cannot be started again in the same process.
class LUMERA_API LMRService {
public:
    LMRService() = delete;

    /// A handler of an event without parameters.
    using EventHandler = Handler<>;
    /// A handler of a progress event: `Value`, the progress in percent.
    using ValueHandler = Handler<int32_t>;
    /// A handler of an event with an item number and the count of items:
    /// (`AnlIdx`, `AnlCant`) or (`EnyIdx`, `MedCant`).
    using IndexHandler = Handler<int32_t, int32_t>;

    /// @name Lifecycle
    /// @{

    /// Chooses the instrument's serial device: a path such as `/dev/ttyUSB1`, or the
    /// pseudo-terminal of a simulator; "" means the first USB serial (FTDI) bridge found, as
    /// when nothing is chosen.
    ///
    /// Call it before Init. Each opening of the device reads the choice, so a later call takes
    /// effect at the connection thread's next attempt. When the host has not called it, Init
    /// takes the path from the environment variable `LUMERA_DEVICE` (when set and not empty),
    /// so an existing host can be pointed at another device, or at the simulator, without a
    /// rebuild. A path that does not exist is not an error: the connection thread keeps
    /// looking for it, and DeviceError tells why it cannot be opened. Besides a path (also a
    /// link under /dev/serial/by-id), "serial:NUMBER" chooses the bridge whose USB serial number
    /// is NUMBER, looked up at each opening.
    static void SetDevicePath(const std::string& path);

    /// Starts the service: the connection thread, then the job thread.
    ///
    /// Call it once per process, before any operation that touches the instrument and before the
    /// first job request. A second call, also after End, changes nothing. A failure to start a
    /// thread is not reported.
    static void Init();

    /// Asks the connection thread to end, and returns at once.
    ///
    /// Within about 250 ms plus one transaction the connection thread raises OnDisconnected if
    /// it was connected, closes the device and ends. The job thread goes on (see the class
    /// description). A second call has no further effect.
    static void End();

    /// After End: waits up to @p timeoutMs milliseconds for the connection thread to close the
    /// device and end. End itself returns at once; a host that unloads the library calls this
    /// first.
    ///
    /// @return true when the connection thread has ended (also when Init never ran); false when
    ///         the time ran out (or End was not called).
    static bool WaitEnded(int32_t timeoutMs);

    /// @}
    /// @name Device
    /// The serial device the connection thread opens. Each call may come from any thread, also
    /// before Init.
    /// @{

    /// Why the connection thread's last opening of the device failed; None once one succeeds
    /// (and before the first). The connection thread tries again every 100 ms, so the value
    /// follows the device: plugged in, permission granted, released by another process.
    static EDeviceError DeviceError();

    /// The same as one sentence for the user, naming the device and the remedy (for instance
    /// the group to join or the udev rule to install); "" for None.
    static std::string DeviceErrorText();

    /// The latency timer in force on the device opened last, in milliseconds, as the system
    /// shows it after the connection thread set it: 1 when it could be set (through the tty's
    /// low-latency flag, which every user may set, or else the driver's timer file), 16 (the
    /// driver's default) when neither worked; -1 when the system shows no timer (a pseudo-terminal, such as the
    /// simulator's) or no device was opened yet. Kept after the device closes.
    static int32_t LatencyTimer();

    /// The number of data bytes each read of a bulk transfer (the route and recorder uploads)
    /// carries with the device opened last and the instrument identified last: the instrument's
    /// maxData, except on a known USB bridge (an FTDI chip that the system describes), where it
    /// is the largest piece whose reply fills whole USB packets, so that no reply waits for the
    /// latency timer (486 bytes on 64-byte-packet chips; 500 on 512-byte-packet chips where
    /// the timer is longer than a packet takes to fill). The progress totals count these
    /// pieces. 0 before the first identification. Writes always carry maxData.
    static int32_t ReadPieceSize();

    /// The USB serial bridges present now, in the order the connection thread takes them (the
    /// first is the one it opens when no device was chosen). Empty when there is none.
    static std::vector<DeviceInfo> Devices();

    /// @}
    /// @name Trace
    /// A record of every transaction with the instrument, for finding out what went over the
    /// wire. Each call may come from any thread, also before Init and while jobs run.
    /// @{

    /// Starts writing one line of text per transaction to the file at `path`: a new file, or a
    /// regular file at that name replaced (unlinked and created anew, never emptied in place);
    /// a symbolic link at the name is refused, not followed. A name that leads to a character
    /// device or a FIFO (/dev/stderr, a FIFO another program reads) is written as it is. A
    /// line holds the time it started (UTC, to the microsecond), `read` or
    /// `write`, the instrument address, the byte count, the request and reply frames in
    /// hexadecimal, how long it took, and the outcome (`ok`, or what failed: `reply
    /// incomplete`, `bad checksum`, ...). A failed transaction's reply shows the bytes that
    /// arrived, as far as they arrived. A trace already running is stopped first.
    ///
    /// Returns false when the file cannot be opened; `whyNot`, when given, then says why.
    /// With no trace running a transaction does no more than before; with one it allocates
    /// nothing either.
    static bool StartTrace(const std::string& path, std::string* whyNot = nullptr);

    /// Stops the trace and closes its file. Returns false when a line could not be written
    /// whole since StartTrace (a full disk, for instance), or the file could not be closed, so
    /// a trace with a gap is never taken for a whole one; true when none was running.
    static bool StopTrace();

    /// @}
    /// @name Device state
    /// Written by the connection thread: while connected at most about 500 ms old; after a
    /// disconnection the last values read.
    /// @{

    /// True from just before OnConnected is raised to just before OnDisconnected is raised.
    static bool Conectado();

    /// The identity of the last connected instrument; null before the first connection.
    ///
    /// Each connection publishes a new object; one the host holds never changes.
    static Entity::LmrIdentPtr Ident();

    /// The battery charge, in the instrument's own units (0 to 65535; 0 before the first
    /// connection). The library does not convert or interpret it.
    ///
    /// Takes the link lock, so it may wait for another thread's transaction to end (at most
    /// about one second) or for the device to be opened or closed.
    static int32_t BatCarga();

    /// The battery voltage, in the instrument's own units (0 to 65535; 0 before the first
    /// connection). The library does not convert or interpret it. Waits like BatCarga.
    static int32_t BatTension();

    /// The instrument's clock as last read, without any time-zone conversion (the instrument's
    /// clock runs in UTC once AjustarFecha has set it); 2000-01-01 00:00:00 before the first
    /// connection.
    static DateTime Fecha();

    /// Sets the instrument's clock to the computer's current UTC time, on the calling thread
    /// (one transaction). Does not look at Conectado first; Fecha shows the new value after the
    /// next clock poll.
    ///
    /// @return true when the instrument accepted the write; false when the transaction failed
    ///         (no instrument, link error, reply rejected).
    static bool AjustarFecha();

    /// @}
    /// @name Job requests
    /// A request returns at once, without any transaction. It is accepted only while no job
    /// runs: between a job's start and the return of the last handler of its finish event (so
    /// also from inside that handler) every request returns false and changes nothing. An
    /// accepted request clears the job's cancel flag and stores the name (cut to 260 bytes of
    /// the computer's 8-bit code page; a name that does not fit fails the job with FileErr, or,
    /// for the recorder upload, each of its files). It does not check the name or the
    /// connection: the job reports a failure through its result and finish event.
    /// @{

    /// Requests the route download: sends the route file @p FileName to the instrument.
    ///
    /// Events, on the job thread: OnDLProgress after each step, then OnDLFinish always.
    /// Results (DownLoadResultado): OK; Cancel; ComErr; FileErr (the file cannot be opened or
    /// read, or its tables are cut short); FileTypeErr (not a route file).
    ///
    /// @return true when the job was accepted; false when a job is running.
    static bool DownLoadFromFile(const std::string& FileName);

    /// Requests the route upload: writes the route in the instrument, with the measurements
    /// taken on it, to the route upload file @p FileName (created or truncated).
    ///
    /// Events, on the job thread: OnULFechayHoraError once if the instrument's clock is more
    /// than a day away from the computer's; OnULProgress after each piece read; OnULValoresFinish
    /// once the tables are read; OnULAnalisisInit before the values of each analysis; then
    /// OnULFinish always. Results (UpLoadResultado): OK; Cancel; ComErr; FileErr (the file cannot
    /// be created or written). On every result but OK the partly written file is deleted.
    ///
    /// @return true when the job was accepted; false when a job is running.
    static bool UpLoadInitToFile(const std::string& FileName);

    /// Requests the recorder upload: writes the recorder's analyses, register recording and
    /// ODS tests as DSF and ODM files into the folder @p Path.
    ///
    /// Events, on the job thread: OnULFdrFechayHoraError once if the instrument's clock is more
    /// than a day away from the computer's; OnULFdrAnalisisInit before each analysis;
    /// OnULFdrTendenciasInit before the register records; OnULFdrOdsInit before each ODS test;
    /// OnULFdrProgress after each piece read; then OnULFdrFinish always. Results
    /// (UpLoadFdrResultado): OK; Cancel; ComErr; VersionErr (a recorder layout it does not
    /// read); FileErr (@p Path is not a folder this process may create files in, or its name
    /// does not fit: found before anything is read from the instrument). A file that cannot be
    /// written otherwise is counted in UpLoadFdrErrorCount, not returned.
    ///
    /// @return true when the job was accepted; false when a job is running.
    static bool UpLoadFdrInit(const std::string& Path);

    /// @}
    /// @name Job state
    /// A cancel operation sets its job's flag, which the job reads between transactions and
    /// then ends with Cancel; the flag stays set until the next accepted request of that job, so
    /// a cancel while no job of its kind runs has no effect. A result is the one of the last
    /// finished job of its kind (OK before the first); it changes just before the job's finish
    /// event. Counters read during a job give the counts so far.
    /// @{

    /// Cancels a running route download.
    static void DownLoadCancel();
    /// The result of the last route download (OK, Cancel, ComErr, FileErr, FileTypeErr).
    static EResult DownLoadResultado();
    /// Cancels a running route upload.
    static void UpLoadCancel();
    /// Sets the replacement date that the uploads stamp into measurements when the instrument's
    /// clock was found more than a day off. @p Value is a date and time of the computer's local
    /// time zone, converted as mktime does; dates before 2000-01-01 00:00:00 UTC store that date,
    /// dates past the instrument clock's range its last second. The same value as
    /// UpLoadFdrSetFecha; it stays from one job to the next. Called from an OnULFechayHoraError
    /// handler, it is in place before the job uses it.
    static void UpLoadSetFecha(DateTime Value);
    /// The result of the last route upload (OK, Cancel, ComErr, FileErr).
    static EResult UpLoadResultado();
    /// The route upload's count of route points.
    static int32_t UpLoadPntCantidad();
    /// The route upload's count of route points not measured.
    static int32_t UpLoadPntNoMedidos();
    /// The route upload's count of Esp analyses.
    static int32_t UpLoadEspCantidad();
    /// The route upload's count of Esp analyses not measured.
    static int32_t UpLoadEspNoMedidos();
    /// The route upload's count of Fdo analyses.
    static int32_t UpLoadFdoCantidad();
    /// The route upload's count of Fdo analyses not measured.
    static int32_t UpLoadFdoNoMedidos();
    /// Cancels a running recorder upload.
    static void UpLoadFdrCancel();
    /// The same as UpLoadSetFecha: both set the one replacement date.
    static void UpLoadFdrSetFecha(DateTime Value);
    /// The result of the last recorder upload (OK, Cancel, ComErr, VersionErr, FileErr).
    static EResult UpLoadFdrResultado();
    /// The files the recorder upload attempted; reset when a recorder upload starts.
    static int32_t UpLoadFdrCount();
    /// The files the recorder upload failed to write; reset when a recorder upload starts.
    static int32_t UpLoadFdrErrorCount();

    /// @}
    /// @name Recorder test and erase
    /// Run on the calling thread, a few transactions, without the job engine. Neither checks
    /// Conectado first. While a recorder upload runs (also when called from one of its event
    /// handlers) both return Busy and do nothing; the route jobs do not hold them back.
    /// @{

    /// Tells whether the recorder holds anything.
    /// @return OK when it holds something; FdrEmpty when it holds nothing; ComErr when a
    ///         transaction failed; Busy.
    static EResult FdrClearTest();

    /// Erases the recorder and sets the instrument's clock as AjustarFecha does.
    /// @return OK when erased and the clock set; ComErr when a transaction failed; Busy.
    static EResult FdrErase();

    /// @}
    /// @name Events
    /// add_ appends a handler to the event's list; remove_ takes out the most recently added
    /// handler equal to it (see Handler) and changes nothing when there is none.
    /// @{

    /// OnConnected: the instrument was identified and its battery and clock read. Raised on the
    /// connection thread; Conectado is already true and Ident the new identity.
    static void add_OnConnected(const EventHandler& handler);
    /// Removes a handler of OnConnected.
    static void remove_OnConnected(const EventHandler& handler);

    /// OnDisconnected: a poll failed or End was called while connected. Raised on the connection
    /// thread, after Conectado became false and before the device is closed.
    static void add_OnDisconnected(const EventHandler& handler);
    /// Removes a handler of OnDisconnected.
    static void remove_OnDisconnected(const EventHandler& handler);

    /// OnDLProgress(Value): the route download's progress in percent, after each step. Job
    /// thread.
    static void add_OnDLProgress(const ValueHandler& handler);
    /// Removes a handler of OnDLProgress.
    static void remove_OnDLProgress(const ValueHandler& handler);

    /// OnDLFinish: a route download ended, whatever its result; DownLoadResultado already gives
    /// it, and a job request made here is refused. Job thread.
    static void add_OnDLFinish(const EventHandler& handler);
    /// Removes a handler of OnDLFinish.
    static void remove_OnDLFinish(const EventHandler& handler);

    /// OnULProgress(Value): the route upload's progress in percent, after each piece read. Job
    /// thread.
    static void add_OnULProgress(const ValueHandler& handler);
    /// Removes a handler of OnULProgress.
    static void remove_OnULProgress(const ValueHandler& handler);

    /// OnULFinish: a route upload ended, whatever its result; UpLoadResultado and the counters
    /// are final, and a job request made here is refused. Job thread.
    static void add_OnULFinish(const EventHandler& handler);
    /// Removes a handler of OnULFinish.
    static void remove_OnULFinish(const EventHandler& handler);

    /// OnULFechayHoraError: the route upload found the instrument's clock more than a day away
    /// from the computer's. A handler may call UpLoadSetFecha to choose the date stamped into
    /// the measurements, or UpLoadCancel; the job reads both after the handlers return. Job
    /// thread.
    static void add_OnULFechayHoraError(const EventHandler& handler);
    /// Removes a handler of OnULFechayHoraError.
    static void remove_OnULFechayHoraError(const EventHandler& handler);

    /// OnULValoresFinish: the route upload has read the route's tables; once per upload that
    /// gets that far. Job thread.
    static void add_OnULValoresFinish(const EventHandler& handler);
    /// Removes a handler of OnULValoresFinish.
    static void remove_OnULValoresFinish(const EventHandler& handler);

    /// OnULAnalisisInit(AnlIdx, AnlCant): the route upload is about to read the values of
    /// analysis AnlIdx (1 to AnlCant) of the AnlCant it uploads. Job thread.
    static void add_OnULAnalisisInit(const IndexHandler& handler);
    /// Removes a handler of OnULAnalisisInit.
    static void remove_OnULAnalisisInit(const IndexHandler& handler);

    /// OnULFdrProgress(Value): the recorder upload's progress in percent, after each piece
    /// read. The total comes from the instrument's own count, so the figure may end above or
    /// below 100. Job thread.
    static void add_OnULFdrProgress(const ValueHandler& handler);
    /// Removes a handler of OnULFdrProgress.
    static void remove_OnULFdrProgress(const ValueHandler& handler);

    /// OnULFdrFinish: a recorder upload ended, whatever its result; UpLoadFdrResultado and the
    /// counters are final, and a job request made here is refused. Job thread.
    static void add_OnULFdrFinish(const EventHandler& handler);
    /// Removes a handler of OnULFdrFinish.
    static void remove_OnULFdrFinish(const EventHandler& handler);

    /// OnULFdrFechayHoraError: the recorder upload found the instrument's clock more than a day
    /// away from the computer's. A handler may call UpLoadFdrSetFecha or UpLoadFdrCancel; the
    /// job reads both after the handlers return. Job thread.
    static void add_OnULFdrFechayHoraError(const EventHandler& handler);
    /// Removes a handler of OnULFdrFechayHoraError.
    static void remove_OnULFdrFechayHoraError(const EventHandler& handler);

    /// OnULFdrAnalisisInit(AnlIdx, AnlCant): the recorder upload is about to read analysis
    /// AnlIdx (numbered from 1) of the AnlCant the recorder's index holds. Job thread.
    static void add_OnULFdrAnalisisInit(const IndexHandler& handler);
    /// Removes a handler of OnULFdrAnalisisInit.
    static void remove_OnULFdrAnalisisInit(const IndexHandler& handler);

    /// OnULFdrTendenciasInit: the recorder upload is about to read the register recording;
    /// once, when the recorder holds one. Job thread.
    static void add_OnULFdrTendenciasInit(const EventHandler& handler);
    /// Removes a handler of OnULFdrTendenciasInit.
    static void remove_OnULFdrTendenciasInit(const EventHandler& handler);

    /// OnULFdrOdsInit(EnyIdx, MedCant): the recorder upload is about to read ODS test EnyIdx
    /// (1 to 10, its slot plus one), which holds MedCant measurements. Job thread.
    static void add_OnULFdrOdsInit(const IndexHandler& handler);
    /// Removes a handler of OnULFdrOdsInit.
    static void remove_OnULFdrOdsInit(const IndexHandler& handler);

    /// @}
};

}  // namespace Corvane::Lumera::Service
