/** @file
 * The C interface of the instrument and of the file readers, for hosts written in C or in any
 * language that calls C. It drives the instrument two ways:
 *
 * - a handle, lumera_instrument, that a host opens on a device, asks for its status, runs each
 *   job on as one call that returns its outcome, and closes (the C face of the C++ Instrument,
 *   lumera/Instrument.h). A process may open one, close it and open one again, or hold several,
 *   each on its own device. New hosts use this: the lumera_instrument_ functions below.
 * - the same process-wide service as the C++ facade (lumera/LMRService.h): lumera_init, the job
 *   requests, their results and the events, started once per process. Hosts written for it
 *   keep it as it is.
 *
 *   lumera_result result;
 *   char why[512];
 *   lumera_instrument* lmr = lumera_instrument_open("/dev/ttyUSB0", 5000, &result, why, sizeof why);
 *   if (lmr == NULL) { fprintf(stderr, "%s\n", why); return 1; }
 *   lumera_job_options options = {0};        // options.progress, .user, .cancel
 *   lumera_outcome outcome;
 *   lumera_instrument_recorder_upload(lmr, "/data/upload", &options, &outcome);
 *   for (size_t i = 0; i < outcome.file_count; ++i)
 *       puts(lumera_instrument_file(lmr, i, NULL));
 *   lumera_instrument_close(lmr);
 *
 * Every function may be called from any thread. Text goes in and out as UTF-8 (the library
 * converts to the 8-bit text the instrument and the files hold). Only lumera_read and
 * lumera_devices allocate memory that the caller frees, with one call to lumera_file_free or
 * lumera_device_list_free (and lumera_instrument_open its handle, which lumera_instrument_close
 * frees); no function fails by ending the process.
 *
 * Two libraries export these functions: liblumera (pkg-config lumera, CMake lumera::lumera)
 * every function before the "Readers" section below, and liblumera-files (pkg-config
 * lumera-files, CMake lumera::files) the functions of that section (lumera_read, lumera_file_free,
 * lumera_file_kind_name) and of the exports and checks after it (lumera_export,
 * lumera_verify). A host that reads files links liblumera-files, one that drives the
 * instrument liblumera; the readers need neither the service nor lumera_init.
 *
 * The process-wide service:
 *
 *   lumera_set_device_path("/dev/ttyUSB0");   // optional: before lumera_init
 *   lumera_add_handler(LUMERA_ON_UL_FDR_FINISH, on_event, &state);
 *   lumera_init();                            // once per process
 *   ...                                       // LUMERA_ON_CONNECTED, or poll lumera_connected()
 *   lumera_recorder_upload("/data/upload");   // 0 while another job runs
 *   ...                                       // after LUMERA_ON_UL_FDR_FINISH:
 *   lumera_recorder_upload_result(); lumera_recorder_upload_count();
 *   lumera_end();
 *   lumera_wait_ended(5000);                  // before unloading the library
 */
#ifndef LUMERA_LUMERA_H
#define LUMERA_LUMERA_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include "lumera/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Result codes ---- */

/** The result of a job: the values of the facade's EResult. */
typedef enum lumera_result {
    LUMERA_OK = 0,
    LUMERA_CANCEL = 1,        /**< the job was cancelled */
    LUMERA_COM_ERR = 2,       /**< a transaction with the instrument failed, or none is connected */
    LUMERA_VERSION_ERR = 3,   /**< the instrument's recorder or route format is not one we know */
    LUMERA_FILE_ERR = 4,      /**< a file could not be opened, read or written */
    LUMERA_FILE_TYPE_ERR = 5, /**< the route file is not a route file */
    LUMERA_FDR_EMPTY = 6,     /**< the recorder holds nothing */
    LUMERA_BUSY = 7,          /**< recorder test or erase while a recorder upload runs */
    /* The handle interface's own, the values of the C++ Result (lumera/Result.h): */
    LUMERA_NOT_OPEN = 8,                /**< no instrument handle (NULL) */
    LUMERA_OPEN_NOT_PRESENT = 9,        /**< no device at that name, or no bridge present */
    LUMERA_OPEN_PERMISSION_DENIED = 10, /**< this user may not open the device */
    LUMERA_OPEN_BUSY = 11,              /**< another process, or handle, holds the device */
    LUMERA_OPEN_NOT_A_TERMINAL = 12,    /**< the name is not a serial device */
    LUMERA_OPEN_FAILED = 13,            /**< the device could not be set up, or failed */
    LUMERA_NO_ANSWER = 14,              /**< the device opened but no instrument answered in time */
    LUMERA_INVALID_ARGUMENT = 15        /**< an argument outside what the call takes */
} lumera_result;

/** "OK", "Cancel", "ComErr", "VersionErr", "FileErr", "FileTypeErr", "FdrEmpty", "Busy", the
 * names of the facade's EResult; for 8 to 15 "NotOpen", "DeviceNotPresent", "PermissionDenied",
 * "DeviceBusy", "NotATerminal", "DeviceFailed", "NoAnswer", "InvalidArgument"; "EResult(?)" for
 * any other value. The text is static. */
LUMERA_API const char* lumera_result_name(int result);

/** One sentence for the user, lower case, without a full stop ("a transaction with the
 * instrument failed"); "unknown result" for a value not listed. The text is static. */
LUMERA_API const char* lumera_result_text(int result);

/* ---- Lifecycle and device ---- */

/** The version of the loaded liblumera, "MAJOR.MINOR.PATCH" (for instance "0.1.0"). Static
 * text; also before lumera_init. */
LUMERA_API const char* lumera_version(void);

/** The device to open, called before lumera_init: a serial device path such as "/dev/ttyUSB0"
 * (also a link under /dev/serial/by-id), or "serial:NUMBER", the bridge with that USB serial
 * number. NULL or "" means the device the environment variable LUMERA_DEVICE names when it is
 * set and not empty (read at this call), else the first FTDI bridge found. */
LUMERA_API void lumera_set_device_path(const char* path);

/** Starts the service: the connection thread, which opens the device and keeps it connected,
 * and the job thread. Once per process; a second call does nothing, also after lumera_end. */
LUMERA_API void lumera_init(void);
/** Asks the connection thread to disconnect and end; returns at once. A running job runs on. */
LUMERA_API void lumera_end(void);
/** After lumera_end: waits up to timeout_ms for the connection thread to end. 1 when it has
 * ended (or the service never started), 0 on timeout. */
LUMERA_API int lumera_wait_ended(int32_t timeout_ms);

/** 1 while an instrument is connected, else 0. */
LUMERA_API int lumera_connected(void);

/** The longest instrument name in UTF-8, in bytes: 12 characters of 8-bit text, each of
 * which may take 3 bytes (0x80 is the euro sign, E2 82 AC). */
#define LUMERA_NAME_MAX 36

/** The identity an instrument reported when it connected. */
typedef struct lumera_ident {
    char hardware_name[LUMERA_NAME_MAX + 1]; /**< the hardware name, NUL-terminated UTF-8, whole */
    int32_t hardware_version;                /**< the hardware version */
    char firmware_name[LUMERA_NAME_MAX + 1]; /**< the firmware name, NUL-terminated UTF-8, whole */
    int32_t firmware_version; /**< the firmware version */
    int32_t serial_number;    /**< the instrument's serial number */
} lumera_ident;

/** The identity of the connected instrument, or of the last one after a disconnection: 1 and
 * *out filled, or 0 before the first connection (*out then all zero). */
LUMERA_API int lumera_ident_get(lumera_ident* out);

/* ---- The device: why it cannot be opened, its latency timer, the bridges present ---- */

/** Why the connection thread's last opening of the device failed: the values of the facade's
 * EDeviceError. */
typedef enum lumera_device_error {
    LUMERA_DEVICE_NONE = 0,        /**< the last opening succeeded, or none was tried yet */
    LUMERA_DEVICE_NOT_PRESENT = 1, /**< no bridge present, or the device named does not exist */
    LUMERA_DEVICE_PERMISSION_DENIED = 2, /**< this user may not open it */
    LUMERA_DEVICE_BUSY = 3,              /**< another process holds it */
    LUMERA_DEVICE_NOT_A_TERMINAL = 4,    /**< the file named is no serial device */
    LUMERA_DEVICE_FAILED = 5             /**< any other failure of the opening */
} lumera_device_error;

/** "None", "NotPresent", "PermissionDenied", "Busy", "NotATerminal", "Failed"; "EDeviceError(?)"
 * for any other value. Static. */
LUMERA_API const char* lumera_device_error_name(int error);

/** The device error of the last opening; it follows the device (the connection thread tries
 * again every 100 ms), and is LUMERA_DEVICE_NONE once an opening succeeds. */
LUMERA_API lumera_device_error lumera_device_error_get(void);

/** The same as one sentence for the user, naming the device and the remedy, NUL-terminated
 * UTF-8 into text (size bytes, cut at a character boundary to fit; nothing written when text
 * is NULL or size 0). Returns the length of the whole sentence in bytes (0 for
 * LUMERA_DEVICE_NONE), so a return of size or more means it was cut. */
LUMERA_API size_t lumera_device_error_text(char* text, size_t size);

/** The latency timer in force on the device opened last, in milliseconds (1 or 2 when it was
 * set, 16 when this user could not set it); -1 when the system shows none (a pseudo-terminal)
 * or no device was opened yet. */
LUMERA_API int32_t lumera_latency_timer(void);

/** One USB serial bridge (USB vendor 0403) as the system shows it. Text members are UTF-8 and
 * never NULL ("" when the system shows nothing). */
typedef struct lumera_device_info {
    const char* path;           /**< its device node, such as "/dev/ttyUSB0" */
    const char* by_id;          /**< its link under /dev/serial/by-id; "" when none */
    const char* vendor_id;      /**< four hexadecimal digits, "0403" */
    const char* product_id;     /**< four hexadecimal digits */
    const char* serial_number;  /**< the USB serial number ("serial:NUMBER" chooses it) */
    const char* product;        /**< the USB product string */
    const char* manufacturer;   /**< the USB manufacturer string */
    int32_t latency_timer_ms;   /**< as the driver shows it; -1 when it shows none */
    lumera_device_error access; /**< LUMERA_DEVICE_NONE when this user may open it */
    const char* access_text;    /**< the same in one sentence with the remedy; "" for none */
    int held;                   /**< 1 when another process holds it */
    const char* held_by;        /**< "process 1234 (lmr)" when the system shows it; else "" */
} lumera_device_info;

/** The bridges present now, in the order the connection thread takes them. */
typedef struct lumera_device_list {
    size_t count;                      /**< the number of bridges; 0 when there is none */
    const lumera_device_info* devices; /**< count entries; NULL when count is 0 */
} lumera_device_list;

/** Lists the bridges present (opening none of them): a list the caller frees with
 * lumera_device_list_free, or NULL when memory ran out. */
LUMERA_API lumera_device_list* lumera_devices(void);
/** Frees a list from lumera_devices with every text in it. NULL does nothing. */
LUMERA_API void lumera_device_list_free(lumera_device_list* list);

/* ---- Trace: one line of text per transaction with the instrument ---- */

/** Starts writing one line per transaction (its time, direction, address, count, the frames in
 * hexadecimal and the outcome) to the file at path, as LMRService::StartTrace: a new file, or a
 * regular file replaced (a symbolic link at the name is not followed); a character device or
 * FIFO named on purpose (/dev/stderr) is written as it is. A trace already running is stopped
 * first. Returns 1, or 0 when it cannot be opened, with the reason as NUL-terminated UTF-8 in
 * why (why_size bytes, cut to fit; nothing written when why is NULL or why_size 0). */
LUMERA_API int lumera_start_trace(const char* path, char* why, size_t why_size);
/** Stops the trace and closes its file: 1, or 0 when a line could not be written whole since
 * lumera_start_trace or the file could not be closed (a trace with a gap); 1 when none ran. */
LUMERA_API int lumera_stop_trace(void);

/** @{ */
/** Battery charge and voltage in the instrument's own units (0 to 65535), as last read; 0
 * before the first connection. May wait for one transaction of another thread. */
LUMERA_API int32_t lumera_battery_charge(void);
LUMERA_API int32_t lumera_battery_voltage(void);
/** @} */

/** A calendar date and time to the second, with no time zone. */
typedef struct lumera_datetime {
    int year;   /**< 1 to 9999 */
    int month;  /**< 1 to 12 */
    int day;    /**< 1 to 31 */
    int hour;   /**< 0 to 23 */
    int minute; /**< 0 to 59 */
    int second; /**< 0 to 59 */
} lumera_datetime;

/** The instrument's clock as last read (it runs in UTC); 2000-01-01 00:00:00 before the first
 * connection. */
LUMERA_API lumera_datetime lumera_clock(void);
/** Sets the instrument's clock to the computer's UTC time: 1 when the instrument took it. */
LUMERA_API int lumera_set_clock(void);

/* ---- Jobs: one at a time, on the service's job thread ---- */

/** Each request returns 1 when the job was started, 0 when another job is running (or the
 * name is NULL); nothing changes then. A name longer than 260 bytes is cut to 260. */
LUMERA_API int lumera_route_download(const char* route_file);  /**< route file -> instrument */
LUMERA_API int lumera_route_upload(const char* upload_file);   /**< instrument -> route upload file */
LUMERA_API int lumera_recorder_upload(const char* folder);     /**< recorder -> DSF and ODM files */

/** @{ */
/** Cancel requests: the running job of that kind ends with LUMERA_CANCEL at its next check. A
 * cancel while no job of the kind runs has no effect on the next one. */
LUMERA_API void lumera_route_download_cancel(void);
LUMERA_API void lumera_route_upload_cancel(void);
LUMERA_API void lumera_recorder_upload_cancel(void);
/** @} */

/** @{ */
/** The result of the last finished job of each kind (LUMERA_OK before the first). */
LUMERA_API lumera_result lumera_route_download_result(void);
LUMERA_API lumera_result lumera_route_upload_result(void);
LUMERA_API lumera_result lumera_recorder_upload_result(void);
/** @} */

/** The upload a replacement date is meant for: each kind of file holds its own range of dates.
 * Route upload file: 2000-01-01 00:00:01 to 2136-02-07 06:28:15 UTC; recorder upload's DSF and
 * ODM files: 2000-01-01 00:00:00 to 2106-02-07 06:28:15 UTC. */
typedef enum lumera_upload {
    LUMERA_UPLOAD_ROUTE = 0,   /**< lumera_route_upload */
    LUMERA_UPLOAD_RECORDER = 1 /**< lumera_recorder_upload */
} lumera_upload;

/** The date the uploads stamp into measurements in place of the instrument's when its clock is
 * more than a day off: a LOCAL date and time of this computer, checked against what the files
 * of `upload` can hold. The two uploads share one value, which stays from one job to the next.
 * Returns 1 when stored; 0 when refused, and nothing changes: NULL, fields that are no
 * calendar date (month 13, second 60, ...), or a date those files cannot hold. Then why (when
 * not NULL, why_size bytes, cut to fit) gets one sentence as lmr's --date gives it:
 * "2107-01-01 00:00:00 cannot be stored: the recorder upload's files hold only dates from
 * 2000-01-01 00:00:00 to 2106-02-07 06:28:15 UTC (... local time)". */
LUMERA_API int lumera_upload_set_date_for(lumera_upload upload, const lumera_datetime* local,
                                          char* why, size_t why_size);

/** The same for both uploads at once: 1 when stored, 0 when refused because the date is no
 * calendar date or one of the two uploads' files cannot hold it (nothing changes then).
 * (It used to return nothing and pass every date on to the service, which clamps: 1990
 * stored 2000-01-01 00:00:00 and a date after 2106 gave ODM files dated 1970.) */
LUMERA_API int lumera_upload_set_date(const lumera_datetime* local);

/** The counters of the last (or the running) route upload. */
typedef struct lumera_route_counts {
    int32_t points;              /**< points in the route */
    int32_t points_not_measured; /**< points without a measurement */
    int32_t esp;                 /**< spectrum analyses */
    int32_t esp_not_measured;    /**< spectrum analyses without a measurement */
    int32_t fdo;                 /**< waveform analyses */
    int32_t fdo_not_measured;    /**< waveform analyses without a measurement */
} lumera_route_counts;
/** The counters of the last (or the running) route upload. */
LUMERA_API lumera_route_counts lumera_route_upload_counts(void);

/** @{ */
/** The counters of the last (or the running) recorder upload: files attempted, files failed. */
LUMERA_API int32_t lumera_recorder_upload_count(void);
LUMERA_API int32_t lumera_recorder_upload_error_count(void);
/** @} */

/** @{ */
/** On the calling thread: whether the recorder is empty (LUMERA_OK when it holds something,
 * LUMERA_FDR_EMPTY when not), and erasing it. Both give LUMERA_BUSY while a recorder upload
 * runs, and LUMERA_COM_ERR without an instrument. */
LUMERA_API lumera_result lumera_recorder_test(void);
LUMERA_API lumera_result lumera_recorder_erase(void);
/** @} */

/* ---- The instrument as a handle (for new hosts) ---- */

/** An open instrument: its own connection and job thread. Any thread may use it; its jobs run
 * one at a time (a second waits for the first). */
typedef struct lumera_instrument lumera_instrument;

/** Opens the device and waits up to timeout_ms for the instrument to answer. device is a path
 * (/dev/ttyUSB0, a pseudo-terminal), a /dev/serial/by-id link, "serial:NUMBER", or NULL or ""
 * for the device the environment variable LUMERA_DEVICE names, else the first FTDI bridge.
 * Returns the handle, which lumera_instrument_close ends and frees; or NULL with *result
 * (when result is not NULL) LUMERA_OPEN_NOT_PRESENT, LUMERA_OPEN_PERMISSION_DENIED,
 * LUMERA_OPEN_BUSY, LUMERA_OPEN_NOT_A_TERMINAL or LUMERA_OPEN_FAILED as the device told,
 * LUMERA_NO_ANSWER, or LUMERA_INVALID_ARGUMENT (timeout_ms below 0, or memory ran out), and
 * why in one sentence with the device and the remedy, as lmr says it (NUL-terminated UTF-8,
 * why_size bytes, cut to fit; nothing written when why is NULL or why_size 0). */
LUMERA_API lumera_instrument* lumera_instrument_open(const char* device, int32_t timeout_ms,
                                                     lumera_result* result, char* why,
                                                     size_t why_size);

/** Cancels a job that runs on it (on another thread), waits for the calls inside the handle to
 * return, closes the device and frees the handle. NULL does nothing. No call may start on the
 * handle once this one has begun. */
LUMERA_API void lumera_instrument_close(lumera_instrument* instrument);

/** The longest text of a lumera_instrument_status field, in bytes (longer texts are cut at a
 * character boundary). */
#define LUMERA_TEXT_MAX 1023

/** What an instrument and its device looked like at one moment. */
typedef struct lumera_instrument_status {
    int connected;                    /**< 1 while the instrument answers */
    char device[LUMERA_TEXT_MAX + 1]; /**< the device opened (links resolved), UTF-8 */
    lumera_ident ident;               /**< of the instrument (all zero before one answered) */
    int32_t battery_charge;           /**< 0 to 65535, the instrument's own units */
    int32_t battery_voltage;          /**< 0 to 65535, the instrument's own units */
    lumera_datetime clock;            /**< the instrument's clock as last read (UTC) */
    int32_t latency_timer_ms;         /**< the bridge's latency timer; -1 when not known */
    lumera_device_error device_error; /**< why the last opening of the device failed */
    /** The same in words with the remedy; "" for none. */
    char device_error_text[LUMERA_TEXT_MAX + 1];
} lumera_instrument_status;

/** Fills *out: LUMERA_OK, or LUMERA_NOT_OPEN for a NULL handle and LUMERA_INVALID_ARGUMENT for
 * a NULL out. */
LUMERA_API lumera_result lumera_instrument_status_get(const lumera_instrument* instrument,
                                                      lumera_instrument_status* out);

/** Sets the instrument's clock to the computer's UTC time: LUMERA_OK, LUMERA_COM_ERR or
 * LUMERA_NOT_OPEN. */
LUMERA_API lumera_result lumera_instrument_set_clock(lumera_instrument* instrument);

/** Writes one line per transaction into the file at path, as lumera_start_trace, until
 * lumera_instrument_stop_trace or the close: LUMERA_OK, or LUMERA_FILE_ERR with the reason in
 * why (why_size bytes, cut to fit), LUMERA_NOT_OPEN, LUMERA_INVALID_ARGUMENT (path NULL). */
LUMERA_API lumera_result lumera_instrument_start_trace(lumera_instrument* instrument,
                                                       const char* path, char* why,
                                                       size_t why_size);
/** Stops the trace: LUMERA_OK, or LUMERA_FILE_ERR when a line could not be written whole. */
LUMERA_API lumera_result lumera_instrument_stop_trace(lumera_instrument* instrument);

/** Told a job's progress in percent, on the instrument's job thread, after each piece moved;
 * the job waits for it. Returning non-zero cancels the job. */
typedef int (*lumera_progress)(int32_t percent, void* user);

/** How a job runs; all zero is the default. */
typedef struct lumera_job_options {
    lumera_progress progress; /**< NULL: none */
    void* user;               /**< handed to progress */
    /** When not NULL, read before the job starts and after each piece it moves: non-zero
     * cancels the job (a signal handler may set it); set before, the job does not start. */
    const volatile sig_atomic_t* cancel;
    /** The date the uploads stamp into measurements when the instrument's clock is more than a
     * day off, a LOCAL date and time checked as lumera_upload_set_date_for checks it; NULL: the
     * time the job starts. */
    const lumera_datetime* replacement_date;
} lumera_job_options;

/** What a job came to. */
typedef struct lumera_outcome {
    lumera_result result;      /**< as the job call returns it */
    int clock_off;             /**< 1: the clock was more than a day off and the dates replaced */
    lumera_route_counts route; /**< route upload: its counters; zero for the other jobs */
    int32_t files_attempted;   /**< recorder upload: the files attempted */
    int32_t files_failed;      /**< recorder upload: of them, those that failed */
    size_t file_count;         /**< the files written whole: lumera_instrument_file lists them */
} lumera_outcome;

/** @{ */
/** Runs a job to its end on the calling thread and fills *outcome (when not NULL). Returns its
 * result: LUMERA_OK, LUMERA_CANCEL, LUMERA_COM_ERR, LUMERA_FILE_ERR, LUMERA_NOT_OPEN,
 * LUMERA_INVALID_ARGUMENT (a name NULL, or a replacement date the files cannot hold: no job
 * runs), and for each job those below. options may be NULL.
 * - route_download: the route file at route_file to the instrument; LUMERA_FILE_TYPE_ERR.
 * - route_upload: the instrument's route with its measurements into the route upload file
 *   upload_file (nothing left at that name on any result but LUMERA_OK).
 * - recorder_upload: the recorder's DSF and ODM files into the folder, which must exist
 *   (LUMERA_FILE_ERR, with nothing read, when it cannot take files); LUMERA_VERSION_ERR,
 *   LUMERA_FDR_EMPTY. A result of LUMERA_OK may still come with failed files (files_failed). */
LUMERA_API lumera_result lumera_instrument_route_download(lumera_instrument* instrument,
                                                          const char* route_file,
                                                          const lumera_job_options* options,
                                                          lumera_outcome* outcome);
LUMERA_API lumera_result lumera_instrument_route_upload(lumera_instrument* instrument,
                                                        const char* upload_file,
                                                        const lumera_job_options* options,
                                                        lumera_outcome* outcome);
LUMERA_API lumera_result lumera_instrument_recorder_upload(lumera_instrument* instrument,
                                                           const char* folder,
                                                           const lumera_job_options* options,
                                                           lumera_outcome* outcome);
/** @} */

/** The index-th file the last job on the handle wrote whole (0 to its outcome's file_count - 1),
 * in the order written: its path as UTF-8 (the name given, and below it), with its length in
 * bytes into *size when size is not NULL. NULL beyond the last. Valid until the next job on the
 * handle or its close. */
LUMERA_API const char* lumera_instrument_file(const lumera_instrument* instrument, size_t index,
                                              uint64_t* size);

/** @{ */
/** On the calling thread: whether the recorder holds anything (LUMERA_OK when it does,
 * LUMERA_FDR_EMPTY when not), and emptying it (which sets the clock too). Both give
 * LUMERA_BUSY while a recorder upload runs, LUMERA_COM_ERR when a transaction fails and
 * LUMERA_NOT_OPEN for a NULL handle. */
LUMERA_API lumera_result lumera_instrument_recorder_test(lumera_instrument* instrument);
LUMERA_API lumera_result lumera_instrument_recorder_erase(lumera_instrument* instrument);
/** @} */

/* ---- Events ---- */

/** The fifteen events of the facade, in its order. */
typedef enum lumera_event {
    LUMERA_ON_CONNECTED = 0,            /**< connection thread */
    LUMERA_ON_DISCONNECTED,             /**< connection thread */
    LUMERA_ON_DL_PROGRESS,              /**< a: percent */
    LUMERA_ON_DL_FINISH,
    LUMERA_ON_UL_PROGRESS,              /**< a: percent */
    LUMERA_ON_UL_FINISH,
    LUMERA_ON_UL_FECHAYHORA_ERROR,      /**< route upload: the instrument clock is off */
    LUMERA_ON_UL_VALORES_FINISH,
    LUMERA_ON_UL_ANALISIS_INIT,         /**< a: analysis index, b: analysis count */
    LUMERA_ON_UL_FDR_PROGRESS,          /**< a: percent */
    LUMERA_ON_UL_FDR_FINISH,
    LUMERA_ON_UL_FDR_FECHAYHORA_ERROR,  /**< recorder upload: the instrument clock is off */
    LUMERA_ON_UL_FDR_ANALISIS_INIT,     /**< a: analysis index, b: analysis count */
    LUMERA_ON_UL_FDR_TENDENCIAS_INIT,
    LUMERA_ON_UL_FDR_ODS_INIT,          /**< a: test index, b: measurement count */
    LUMERA_EVENT_COUNT
} lumera_event;

/** "OnConnected", "OnDisconnected", "OnDLProgress", ...: the facade's name; NULL for a value
 * that is no event. */
LUMERA_API const char* lumera_event_name(int event);

/** A handler: `a` and `b` are the event's parameters as noted above, 0 where it has none.
 * It runs synchronously on the raising thread (LUMERA_ON_CONNECTED and LUMERA_ON_DISCONNECTED on
 * the connection thread, every other event on the job thread), so it returns quickly. */
typedef void (*lumera_handler)(lumera_event event, int32_t a, int32_t b, void* user);

/** Adds a handler, identified by the function and user together: 1, or 0 when the event is out
 * of range, the function is NULL or memory ran out. Adding the same pair twice calls it twice. */
LUMERA_API int lumera_add_handler(lumera_event event, lumera_handler handler, void* user);
/** Removes the most recently added handler with that function and user: 1, or 0 when there was
 * none. Handlers may add and remove handlers while they run. */
LUMERA_API int lumera_remove_handler(lumera_event event, lumera_handler handler, void* user);

/* ---- Readers: the files the jobs write and read, with no instrument and no lumera_init ----
 * (exported by liblumera-files, not by liblumera)
 *
 *   lumera_read_error error;
 *   lumera_file* f = lumera_read("upload/M01/P01H/M01 P01H ESP VEL - 001.DSF", &error);
 *   if (f == NULL) { fprintf(stderr, "%s\n", error.message); return 1; }
 *   if (f->kind == LUMERA_FILE_ESP)
 *       for (size_t i = 0; i < f->spectrum.count; ++i)
 *           printf("%g Hz %g\n", f->spectrum.x[i], f->spectrum.values[i]);
 *   lumera_file_free(f);
 *
 * A file is read whole and checked as the C++ readers check it (block lengths, counts, the ODM
 * trailer, the route upload layout); a damaged file gives an error at the offset of the fault,
 * never partial contents. Of the per-kind members of lumera_file only the one of its kind is
 * filled; every other is all zero. Text members are never NULL ("" when the file has none); an
 * array whose count is 0 may be NULL. */

/** The kind of a file, and which member of lumera_file holds its contents. */
typedef enum lumera_file_kind {
    LUMERA_FILE_ESP = 1, /**< DSF spectrum: spectrum */
    LUMERA_FILE_FDO,     /**< DSF waveform: waveform */
    LUMERA_FILE_ORB,     /**< DSF orbit: orbit */
    LUMERA_FILE_TRD,     /**< DSF trend (the register recording): trend */
    LUMERA_FILE_VCT,     /**< DSF vector (Bode) file: vector */
    LUMERA_FILE_ODM,     /**< ODS test: ods */
    LUMERA_FILE_LRF,     /**< route file: route */
    LUMERA_FILE_LRM      /**< route upload file: route */
} lumera_file_kind;

/** "ESP", "FDO", "ORB", "TRD", "VCT", "ODM", "LRF", "LRM"; NULL for any other value. Static. */
LUMERA_API const char* lumera_file_kind_name(int kind);

/** Why a file could not be read. */
typedef struct lumera_read_error {
    int has_offset;    /**< 1: the fault lies at `offset`; 0: the file could not be read at all */
    uint64_t offset;   /**< byte offset of the fault in the file */
    char message[512]; /**< "PATH: offset N: what was expected there", NUL-terminated, cut to fit */
} lumera_read_error;

/** A measurement point of a DSF file. */
typedef struct lumera_dsf_point {
    const char* name; /**< the point's name, UTF-8 */
    int32_t number;   /**< the point's number */
    char direction;   /**< 'H', 'V', 'A', or 0 when none */
} lumera_dsf_point;

/** Spectrum: value i at frequency x[i] (Hz). */
typedef struct lumera_spectrum {
    const char* variable;   /**< the quantity: "ACL", "VEL", "DES", "ENV", "COR", ... */
    lumera_dsf_point point; /**< where it was measured */
    float span;             /**< Hz: the values lie evenly from 0 to it */
    float factor_c;         /**< the analysis's factor C, as the instrument gave it */
    float speed;            /**< rpm */
    size_t count;           /**< the number of values (and of x) */
    const float* x;         /**< the frequency of each value, Hz */
    const float* values;    /**< the values, in the quantity's unit */
} lumera_spectrum;

/** Waveform: value i at time x[i] (s). */
typedef struct lumera_waveform {
    const char* variable;   /**< the quantity, as in lumera_spectrum */
    lumera_dsf_point point; /**< where it was measured */
    float sample_rate;      /**< samples per second */
    float speed;            /**< rpm */
    size_t count;           /**< the number of values (and of x) */
    const float* x;         /**< the time of each value, s */
    const float* values;    /**< the samples, in the quantity's unit */
} lumera_waveform;

/** Orbit: two channels sampled together, record i at time x[i] (s); x has the length of the
 * longer channel. The trigger times are seconds on the same axis. */
typedef struct lumera_orbit {
    const char* variable;        /**< the quantity, as in lumera_spectrum */
    const char* name;            /**< the sensors' point */
    int32_t number;              /**< the point's number */
    const char* sensor_names[3]; /**< the names of the three sensor entries */
    float sensor_values[3];      /**< the values of the three sensor entries */
    float sample_rate;           /**< samples per second */
    int32_t sync_sampling;       /**< 0: sampled at sample_rate; N: N samples per revolution */
    float speed;                 /**< rpm */
    size_t count;                /**< of x */
    const float* x;              /**< the time of each record, s */
    size_t channel1_count;       /**< the number of channel-1 samples */
    const float* channel1;       /**< channel 1's samples */
    size_t channel2_count;       /**< the number of channel-2 samples */
    const float* channel2;       /**< channel 2's samples */
    size_t trigger_count;        /**< the number of trigger times */
    const float* trigger_times;  /**< the trigger times, s */
} lumera_orbit;

/** One curve of a trend: value r at time x[r] (s from the start of the recording). */
typedef struct lumera_curve {
    const char* name;     /**< "CANAL 1 VEL", "TRIGGER", ... */
    size_t point;         /**< index in the trend's points */
    const char* variable; /**< "VEL", "VECTOR1", "TRIGGER", ... */
    float interval;       /**< s between values */
    size_t count;         /**< the number of values (and of x) */
    const float* x;       /**< the time of each value, s */
    const float* values;  /**< the values */
} lumera_curve;

/** Trend: the register recording, one curve per recorded quantity. */
typedef struct lumera_trend {
    size_t point_count;             /**< the number of points */
    const lumera_dsf_point* points; /**< the points the curves belong to */
    size_t curve_count;             /**< the number of curves */
    const lumera_curve* curves;     /**< the curves, in file order */
} lumera_trend;

/** Vector (Bode) samples: sample r at time x[r] (s); valid[r] is 1 or 0; its three values are
 * values[3r], values[3r+1], values[3r+2]. */
typedef struct lumera_vector {
    const char* variable;   /**< the quantity, as in lumera_spectrum */
    lumera_dsf_point point; /**< where it was measured */
    float interval;         /**< s between samples */
    int32_t flag;           /**< as stored (1) */
    size_t count;           /**< the number of samples */
    const float* x;         /**< the time of each sample, s */
    const uint8_t* valid;   /**< 1 when the sample's values are valid, else 0 */
    const float* values;    /**< three values per sample */
} lumera_vector;

/** One measurement of an ODS test. */
typedef struct lumera_ods_measurement {
    int32_t number; /**< the measurement's number */
    int32_t code;   /**< as stored: the instrument's code plus one */
    float value1;   /**< the first measured value */
    float value2;   /**< the second measured value */
} lumera_ods_measurement;

/** ODS test ("Ensayo #3"), its date in lumera_file.date. */
typedef struct lumera_ods {
    const char* title;                          /**< "Ensayo #3", UTF-8 */
    int32_t speed;                              /**< whole rpm */
    uint64_t trailer;                           /**< the file's check word, as stored and matching */
    size_t count;                               /**< the number of measurements */
    const lumera_ods_measurement* measurements; /**< the measurements, in file order */
} lumera_ods;

/** A route or machine record, carried as its bytes. */
typedef struct lumera_route_record {
    uint8_t raw[30]; /**< the record as it lies in the file */
} lumera_route_record;

/** A point record. */
typedef struct lumera_route_point {
    uint32_t date;   /**< instrument seconds since 2000-01-01 00:00:00 UTC; 0: not measured */
    uint8_t raw[78]; /**< the record as it lies in the file */
} lumera_route_point;

/** An analysis record, with its values in a route upload file. */
typedef struct lumera_route_analysis {
    int32_t kind;          /**< 0: spectrum (Esp), 1: waveform (Fdo) */
    int32_t count;         /**< values the analysis holds */
    uint32_t date;         /**< as lumera_route_point.date */
    float float_value;     /**< the record's float value, as stored */
    uint8_t raw[26];       /**< the record as it lies in the file */
    size_t value_count;    /**< route upload file: the values uploaded (= count); route file: 0 */
    const int32_t* values; /**< the raw signed 24-bit values */
} lumera_route_analysis;

/** Route file: the tables and every analysis. Route upload file: the tables, the analyses whose
 * values were uploaded with those values, and the upload's closing counters. */
typedef struct lumera_route {
    size_t route_count;                    /**< the number of route records */
    const lumera_route_record* routes;     /**< the route table */
    size_t machine_count;                  /**< the number of machine records */
    const lumera_route_record* machines;   /**< the machine table */
    size_t point_count;                    /**< the number of point records */
    const lumera_route_point* points;      /**< the point table */
    size_t analysis_count;                 /**< the number of analyses */
    const lumera_route_analysis* analyses; /**< the analyses, in file order */
    uint64_t trailing_bytes;               /**< route file: bytes after the analysis table, ignored */
    int32_t esp_not_uploaded;              /**< route upload file: spectra whose values were not uploaded */
    int32_t fdo_not_uploaded;              /**< route upload file: waveforms whose values were not uploaded */
    int32_t points_not_measured;           /**< route upload file: points not measured */
} lumera_route;

/** A file as read: its kind and, in the member of that kind, its contents. */
typedef struct lumera_file {
    lumera_file_kind kind;    /**< which member below holds the contents */
    int32_t index;            /**< DSF spectrum, waveform, orbit: the analysis's number; else 0 */
    lumera_datetime date;     /**< DSF and ODM files: the recorded date (UTC) as stored; else zero */
    lumera_spectrum spectrum; /**< LUMERA_FILE_ESP */
    lumera_waveform waveform; /**< LUMERA_FILE_FDO */
    lumera_orbit orbit;       /**< LUMERA_FILE_ORB */
    lumera_trend trend;       /**< LUMERA_FILE_TRD */
    lumera_vector vector;     /**< LUMERA_FILE_VCT */
    lumera_ods ods;           /**< LUMERA_FILE_ODM */
    lumera_route route;       /**< LUMERA_FILE_LRF and LUMERA_FILE_LRM */
} lumera_file;

/** Reads the file at `path`, of any kind (told apart by its first bytes). Returns the contents,
 * which the caller frees with lumera_file_free, or NULL with *error filled (when error is not
 * NULL): the file is missing or unreadable, of no kind known, or damaged. */
LUMERA_API lumera_file* lumera_read(const char* path, lumera_read_error* error);
/** Frees a file from lumera_read with every array and text in it. NULL does nothing. */
LUMERA_API void lumera_file_free(lumera_file* file);

/* ---- Exports and checks of files and upload folders (liblumera-files) ---- */

/** The formats of lumera_export, as `lmr export --format` names them. */
typedef enum lumera_export_format {
    LUMERA_EXPORT_CSV = 0, /**< "csv": CSV with a header row, the physical axis first */
    LUMERA_EXPORT_UFF,     /**< "uff": UFF dataset 58, ASCII */
    LUMERA_EXPORT_UFF58B,  /**< "uff58b": UFF dataset 58b, binary */
    LUMERA_EXPORT_WAV,     /**< "wav": 32-bit float samples of a waveform or an orbit, as stored */
    LUMERA_EXPORT_WAV16    /**< "wav16": the same as 16-bit samples at full scale, for listening */
} lumera_export_format;

/** Exports the DSF, ODM or route upload file at `path` in `format` (a lumera_export_format) into
 * the file `out`, written whole or not at all (nothing is written through a link); the bytes are
 * those of `lmr export PATH --format F -o OUT`. When `path` is a folder, every such file below
 * it goes into the folder `out`, mirroring the tree, as `lmr export DIR -o OUTDIR` does.
 * Returns 1 when everything was written; 0 otherwise, with why (for a folder: the first file
 * not converted, or skipped for a kind the format cannot hold, which is no failure) in `error`,
 * NUL-terminated and cut to `error_size` bytes (nothing when `error` is NULL). */
LUMERA_API int lumera_export(const char* path, int format, const char* out, char* error, size_t error_size);

/** What lumera_verify found of one file, folder or upload manifest. */
typedef enum lumera_verify_status {
    LUMERA_VERIFY_OK = 0, /**< whole, and as its upload manifest lists it */
    LUMERA_VERIFY_BAD,    /**< cut short, altered, unreadable, or part of an incomplete upload */
    LUMERA_VERIFY_SKIP    /**< not a file the check knows */
} lumera_verify_status;

/** Receives each finding of lumera_verify on the calling thread: its status, the path and the
 * line `lmr verify` prints for it (not escaped), both valid only during the call. */
typedef void (*lumera_verify_callback)(int status, const char* path, const char* line, void* user);

/** Checks the file or folder `path` as `lmr verify` does (with `check_manifest` 0, as `lmr
 * verify --no-manifest`): every file below a folder, and the upload manifest of each recorder
 * upload. Each finding goes to `callback` (which may be NULL). Returns the number of BAD
 * findings: 0 when all is whole; -1 when `path` is NULL or memory ran out. */
LUMERA_API int lumera_verify(const char* path, int check_manifest, lumera_verify_callback callback, void* user);

#ifdef __cplusplus
}
#endif

#endif /* LUMERA_LUMERA_H */
