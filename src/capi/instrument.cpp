// The C interface's instrument handle: a C++ Instrument with the files its last job wrote.
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "calendar_date.h"
#include "fixed_text.h"
#include "lumera/Instrument.h"
#include "lumera/UploadDate.h"
#include "lumera/lumera.h"

using Corvane::Lumera::CancelToken;
using Corvane::Lumera::DateTime;
using Corvane::Lumera::Instrument;
using Corvane::Lumera::InstrumentStatus;
using Corvane::Lumera::JobOptions;
using Corvane::Lumera::JobOutcome;
using Corvane::Lumera::Result;
using Corvane::Lumera::WrittenFileInfo;
using Corvane::Lumera::CInterface::CopyText;
using Corvane::Lumera::Service::EUpload;

struct lumera_instrument {
    Instrument instrument;
    // Jobs may be called from several threads at once: the list changes only under `mutex`.
    mutable std::mutex mutex;
    std::vector<WrittenFileInfo> files;  // of the last job
    // The calls inside the handle now, under `mutex`: the close waits for them to leave.
    mutable int calls = 0;
    mutable std::condition_variable idle;
};

namespace {

// A call inside the handle, from its start to its last use of the handle.
class InCall {
public:
    explicit InCall(const lumera_instrument& h) : h_(h) {
        std::lock_guard lock(h_.mutex);
        ++h_.calls;
    }
    ~InCall() {
        std::lock_guard lock(h_.mutex);
        if (--h_.calls == 0) h_.idle.notify_all();
    }
    InCall(const InCall&) = delete;
    InCall& operator=(const InCall&) = delete;

private:
    const lumera_instrument& h_;
};

static_assert(LUMERA_NOT_OPEN == static_cast<int>(Result::NotOpen));
static_assert(LUMERA_OPEN_NOT_PRESENT == static_cast<int>(Result::DeviceNotPresent));
static_assert(LUMERA_OPEN_PERMISSION_DENIED == static_cast<int>(Result::PermissionDenied));
static_assert(LUMERA_OPEN_BUSY == static_cast<int>(Result::DeviceBusy));
static_assert(LUMERA_OPEN_NOT_A_TERMINAL == static_cast<int>(Result::NotATerminal));
static_assert(LUMERA_OPEN_FAILED == static_cast<int>(Result::DeviceFailed));
static_assert(LUMERA_NO_ANSWER == static_cast<int>(Result::NoAnswer));
static_assert(LUMERA_INVALID_ARGUMENT == static_cast<int>(Result::InvalidArgument));
static_assert(LUMERA_CANCEL == static_cast<int>(Result::Cancelled));
static_assert(LUMERA_COM_ERR == static_cast<int>(Result::LinkFailed));
static_assert(LUMERA_VERSION_ERR == static_cast<int>(Result::UnknownRecorderFormat));
static_assert(LUMERA_FILE_ERR == static_cast<int>(Result::FileFailed));
static_assert(LUMERA_FILE_TYPE_ERR == static_cast<int>(Result::NotARouteFile));
static_assert(LUMERA_FDR_EMPTY == static_cast<int>(Result::RecorderEmpty));
static_assert(LUMERA_BUSY == static_cast<int>(Result::Busy));

lumera_result ToC(Result r) { return static_cast<lumera_result>(r); }

lumera_datetime ToC(DateTime d) {
    return lumera_datetime{d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()};
}

// The local date of a job's options, when it is a calendar date that upload's files hold.
std::optional<DateTime> StorableDate(const lumera_datetime& d, EUpload upload) {
    const std::optional<DateTime> value = Corvane::Lumera::CInterface::CalendarDate(d);
    if (!value || !Corvane::Lumera::Service::UploadDateRefusal(*value, upload).empty()) return std::nullopt;
    return value;
}

// A job's options for the C++ Instrument: the host's progress, and its cancel flag read after
// each piece and each item of the job.
struct CJob {
    const lumera_job_options* c = nullptr;
    CancelToken token;
    JobOptions options;

    explicit CJob(const lumera_job_options* given) : c(given) {
        options.cancel = &token;
        if (c == nullptr) return;
        options.progress = [this](int32_t percent) {
            if (c->progress != nullptr && c->progress(percent, c->user) != 0) token.Cancel();
            Look();
        };
        options.item = [this](Corvane::Lumera::JobItem, int32_t, int32_t) { Look(); };
        options.clockOff = [this] { Look(); };
    }
    void Look() {
        if (c->cancel != nullptr && *c->cancel != 0) token.Cancel();
    }
};

enum class Job { RouteDownload, RouteUpload, RecorderUpload };

lumera_result RunJob(lumera_instrument* h, Job job, const char* name,
                     const lumera_job_options* options, lumera_outcome* outcome) {
    if (outcome != nullptr) *outcome = lumera_outcome{};
    lumera_result result = LUMERA_OK;
    try {
        if (h == nullptr) {
            result = LUMERA_NOT_OPEN;
        } else if (name == nullptr) {
            result = LUMERA_INVALID_ARGUMENT;
        } else {
            const InCall call(*h);
            {
                std::lock_guard lock(h->mutex);
                h->files.clear();
            }
            CJob run(options);
            if (options != nullptr && options->replacement_date != nullptr) {
                run.options.replacementDate =
                    StorableDate(*options->replacement_date,
                                 job == Job::RouteUpload ? EUpload::Route : EUpload::Recorder);
                if (!run.options.replacementDate) {
                    if (outcome != nullptr) outcome->result = LUMERA_INVALID_ARGUMENT;
                    return LUMERA_INVALID_ARGUMENT;
                }
            }
            if (options != nullptr && options->cancel != nullptr && *options->cancel != 0) {
                run.token.Cancel();
            }
            JobOutcome o;
            switch (job) {
            case Job::RouteDownload: o = h->instrument.RouteDownload(name, run.options); break;
            case Job::RouteUpload: o = h->instrument.RouteUpload(name, run.options); break;
            case Job::RecorderUpload: o = h->instrument.RecorderUpload(name, run.options); break;
            }
            result = ToC(o.result);
            const size_t fileCount = o.files.size();
            {
                std::lock_guard lock(h->mutex);
                h->files = std::move(o.files);
            }
            if (outcome != nullptr) {
                outcome->clock_off = o.clockOff ? 1 : 0;
                outcome->route =
                    lumera_route_counts{o.points,         o.pointsNotMeasured, o.espAnalyses,
                                        o.espNotMeasured, o.fdoAnalyses,       o.fdoNotMeasured};
                outcome->files_attempted = o.filesAttempted;
                outcome->files_failed = o.filesFailed;
                outcome->file_count = fileCount;
            }
        }
    } catch (const std::exception&) {
        result = LUMERA_INVALID_ARGUMENT;  // memory ran out
    }
    if (outcome != nullptr) outcome->result = result;
    return result;
}

}  // namespace

extern "C" {

const char* lumera_result_text(int result) {
    if (result < LUMERA_OK || result > LUMERA_INVALID_ARGUMENT) return "unknown result";
    return Corvane::Lumera::ResultText(static_cast<Result>(result));
}

lumera_instrument* lumera_instrument_open(const char* device, int32_t timeout_ms,
                                          lumera_result* result, char* why, size_t why_size) {
    auto tell = [&](lumera_result r, const std::string& text) {
        if (result != nullptr) *result = r;
        CopyText(why, why_size, text);
    };
    if (timeout_ms < 0) {
        tell(LUMERA_INVALID_ARGUMENT, "the timeout is below 0");
        return nullptr;
    }
    try {
        auto h = std::make_unique<lumera_instrument>();
        const Result r = h->instrument.Open(device != nullptr ? device : "",
                                            std::chrono::milliseconds(timeout_ms));
        if (r == Result::Ok) {
            tell(LUMERA_OK, "");
            return h.release();
        }
        const InstrumentStatus status = h->instrument.Status();
        std::string text = status.deviceErrorText;
        if (r == Result::NoAnswer) {
            text =
                "no instrument answered on " +
                std::string(device != nullptr && *device != '\0' ? device : "the default device") +
                " within " + std::to_string(timeout_ms) + " ms";
        } else if (text.empty()) {
            text = Corvane::Lumera::ResultText(r);
        }
        h.reset();
        tell(ToC(r), text);
    } catch (const std::exception&) {
        tell(LUMERA_INVALID_ARGUMENT, "out of memory");
    }
    return nullptr;
}

void lumera_instrument_close(lumera_instrument* instrument) {
    if (instrument == nullptr) return;
    // Cancels a running job; its call, and any other, then returns before the handle goes.
    instrument->instrument.Close();
    {
        std::unique_lock lock(instrument->mutex);
        instrument->idle.wait(lock, [instrument] { return instrument->calls == 0; });
    }
    delete instrument;
}

lumera_result lumera_instrument_status_get(const lumera_instrument* instrument,
                                           lumera_instrument_status* out) {
    if (out == nullptr) return LUMERA_INVALID_ARGUMENT;
    *out = lumera_instrument_status{};
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    const InCall call(*instrument);
    try {
        const InstrumentStatus s = instrument->instrument.Status();
        out->connected = s.connected ? 1 : 0;
        CopyText(out->device, s.device);
        CopyText(out->ident.hardware_name, s.hardwareName);
        out->ident.hardware_version = s.hardwareVersion;
        CopyText(out->ident.firmware_name, s.firmwareName);
        out->ident.firmware_version = s.firmwareVersion;
        out->ident.serial_number = s.serialNumber;
        out->battery_charge = s.batteryCharge;
        out->battery_voltage = s.batteryVoltage;
        out->clock = ToC(s.clock);
        out->latency_timer_ms = s.latencyTimerMs;
        out->device_error = static_cast<lumera_device_error>(s.deviceError);
        CopyText(out->device_error_text, s.deviceErrorText);
    } catch (const std::exception&) {
        return LUMERA_INVALID_ARGUMENT;
    }
    return LUMERA_OK;
}

lumera_result lumera_instrument_set_clock(lumera_instrument* instrument) {
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    const InCall call(*instrument);
    return ToC(instrument->instrument.SetClock());
}

lumera_result lumera_instrument_start_trace(lumera_instrument* instrument, const char* path,
                                            char* why, size_t why_size) {
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    if (path == nullptr) {
        CopyText(why, why_size, "no file named");
        return LUMERA_INVALID_ARGUMENT;
    }
    const InCall call(*instrument);
    try {
        std::string whyNot;
        const Result r = instrument->instrument.StartTrace(path, &whyNot);
        CopyText(why, why_size, whyNot);
        return ToC(r);
    } catch (const std::exception&) {
        CopyText(why, why_size, "out of memory");
        return LUMERA_INVALID_ARGUMENT;
    }
}

lumera_result lumera_instrument_stop_trace(lumera_instrument* instrument) {
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    const InCall call(*instrument);
    return ToC(instrument->instrument.StopTrace());
}

lumera_result lumera_instrument_route_download(lumera_instrument* instrument,
                                               const char* route_file,
                                               const lumera_job_options* options,
                                               lumera_outcome* outcome) {
    return RunJob(instrument, Job::RouteDownload, route_file, options, outcome);
}

lumera_result lumera_instrument_route_upload(lumera_instrument* instrument, const char* upload_file,
                                             const lumera_job_options* options,
                                             lumera_outcome* outcome) {
    return RunJob(instrument, Job::RouteUpload, upload_file, options, outcome);
}

lumera_result lumera_instrument_recorder_upload(lumera_instrument* instrument, const char* folder,
                                                const lumera_job_options* options,
                                                lumera_outcome* outcome) {
    return RunJob(instrument, Job::RecorderUpload, folder, options, outcome);
}

const char* lumera_instrument_file(const lumera_instrument* instrument, size_t index,
                                   uint64_t* size) {
    if (instrument == nullptr) return nullptr;
    std::lock_guard lock(instrument->mutex);
    if (index >= instrument->files.size()) return nullptr;
    if (size != nullptr) *size = instrument->files[index].size;
    return instrument->files[index].path.c_str();
}

lumera_result lumera_instrument_recorder_test(lumera_instrument* instrument) {
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    const InCall call(*instrument);
    return ToC(instrument->instrument.RecorderClearTest());
}

lumera_result lumera_instrument_recorder_erase(lumera_instrument* instrument) {
    if (instrument == nullptr) return LUMERA_NOT_OPEN;
    const InCall call(*instrument);
    return ToC(instrument->instrument.RecorderErase());
}

}  // extern "C"
