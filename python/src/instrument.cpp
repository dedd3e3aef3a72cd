// lumera.Instrument's compiled half: each Python Instrument owns one C++ Instrument
// (lumera/Instrument.h), so an interpreter may open, close and open again. A job is one call of
// the Instrument, made on a thread of its own while the calling Python thread waits with the
// GIL released and looks for a signal (Ctrl-C) now and then; the job's progress reaches a
// Python callable on the Instrument's job thread with the GIL held.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bindings.h"
#include "lumera/Device.h"
#include "lumera/Instrument.h"
#include "lumera/LMRService.h"
#include "lumera/UploadDate.h"
#include "lumera/Version.h"

namespace py = pybind11;

namespace Corvane::Lumera::Python {
namespace {

using Service::EUpload;

// How often the waiting thread looks for a signal while the job runs.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// The names the package has always given results: a job's result by the facade's EResult name
// ("OK", "Cancel", "ComErr", ...), which its users compare with; the others by their own.
std::string NameOf(Result result) {
    const auto value = static_cast<int32_t>(result);
    if (value >= static_cast<int32_t>(Result::Ok) && value <= static_cast<int32_t>(Result::Busy)) {
        return Service::ToString(static_cast<Service::EResult>(value));
    }
    return ResultName(result);
}

enum class Job { RouteDownload, RouteUpload, RecorderUpload };

Job JobNamed(const std::string& name) {
    if (name == "route_download") return Job::RouteDownload;
    if (name == "route_upload") return Job::RouteUpload;
    if (name == "recorder_upload") return Job::RecorderUpload;
    throw py::value_error("no job named '" + name + "'");
}

// A Python Instrument's native part: the C++ Instrument and what its last job came to.
struct NativeInstrument {
    Instrument instrument;
    std::string lastResult = "OK";  // the name of the last job's result, under the GIL
};

class JobRun;

// The runs in progress, so that the interpreter's exit can cancel them and wait for their end:
// a thread still inside a run when the interpreter finalizes is ended by Python as it takes the
// GIL back, which C++ cannot unwind through, and the process aborts. Never destroyed.
struct ActiveRuns {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<JobRun*> runs;
    bool closing = false;  // the interpreter is exiting: no run starts any more
};
ActiveRuns& Active() {
    static auto* active = new ActiveRuns;
    return *active;
}

// One job, as a Python thread waits for it.
class JobRun {
public:
    JobRun(NativeInstrument& native, Job job, std::string path, py::object progress,
           std::optional<DateTime> date)
        : native_(native), job_(job), path_(std::move(path)), progress_(std::move(progress)) {
        options_.cancel = &cancel_;
        options_.replacementDate = date;
        if (!progress_.is_none())
            options_.progress = [this](int32_t percent) { OnProgress(percent); };
    }
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    // With the GIL held. A KeyboardInterrupt while the job runs cancels it, waits for its end
    // and is raised then; so is an exception from the progress callable, which cancels the job
    // as well.
    JobOutcome Run() {
        const Registration registration(*this);
        {
            py::gil_scoped_release nogil;
            worker_ = std::thread([this] { Work(); });
        }
        std::optional<py::error_already_set> interrupt;
        for (;;) {
            bool finished = false;
            {
                py::gil_scoped_release nogil;
                std::unique_lock lock(mutex_);
                finished = cv_.wait_for(lock, kSignalPoll, [&] { return finished_; });
            }
            if (finished) break;
            if (PyErr_CheckSignals() != 0) {
                if (!interrupt) {
                    interrupt.emplace();  // takes the raised exception
                } else {
                    PyErr_Clear();  // a second Ctrl-C while the cancel takes effect
                }
                cancel_.Cancel();
            }
        }
        {
            py::gil_scoped_release nogil;
            worker_.join();
        }
        if (failure_) std::rethrow_exception(failure_);
        native_.lastResult = NameOf(outcome_.result);
        if (interrupt) throw *interrupt;
        if (progressError_) throw *progressError_;
        return std::move(outcome_);
    }

    void Cancel() noexcept { cancel_.Cancel(); }

private:
    // The run among the active ones for as long as Run lasts; refused once the interpreter
    // exits.
    class Registration {
    public:
        explicit Registration(JobRun& run) : run_(run) {
            ActiveRuns& active = Active();
            std::lock_guard lock(active.mutex);
            if (active.closing)
                throw std::runtime_error("the interpreter is exiting: no job starts now");
            active.runs.insert(&run_);
        }
        ~Registration() {
            ActiveRuns& active = Active();
            std::lock_guard lock(active.mutex);
            active.runs.erase(&run_);
            active.ended.notify_all();
        }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        JobRun& run_;
    };

    // On the worker thread, without the GIL: the one call.
    void Work() {
        Instrument& instrument = native_.instrument;
        JobOutcome outcome;
        std::exception_ptr failure;
        // An exception must not leave this thread (that would end the interpreter): the calling
        // thread raises it instead.
        try {
            switch (job_) {
            case Job::RouteDownload: outcome = instrument.RouteDownload(path_, options_); break;
            case Job::RouteUpload: outcome = instrument.RouteUpload(path_, options_); break;
            case Job::RecorderUpload: outcome = instrument.RecorderUpload(path_, options_); break;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex_);
        outcome_ = std::move(outcome);
        failure_ = failure;
        finished_ = true;
        cv_.notify_all();
    }

    // On the Instrument's job thread.
    void OnProgress(int32_t percent) {
        py::gil_scoped_acquire gil;
        if (progressError_) return;
        try {
            progress_(percent);
        } catch (py::error_already_set& e) {
            progressError_ = e;
            cancel_.Cancel();
        }
    }

    NativeInstrument& native_;
    const Job job_;
    const std::string path_;
    const py::object progress_;                           // a callable or None
    std::optional<py::error_already_set> progressError_;  // under the GIL
    CancelToken cancel_;
    JobOptions options_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool finished_ = false;
    JobOutcome outcome_;
    std::exception_ptr failure_;  // what the job call threw, raised by Run
};

// At the interpreter's exit (atexit, after the threads it joins): no run starts any more, the
// running ones are cancelled, and their end is awaited for up to `timeoutSeconds`. True when
// none is left.
bool Shutdown(double timeoutSeconds) {
    py::gil_scoped_release nogil;  // the runs' threads take the GIL to end
    ActiveRuns& active = Active();
    std::unique_lock lock(active.mutex);
    active.closing = true;
    for (JobRun* run : active.runs) run->Cancel();
    return active.ended.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return active.runs.empty(); });
}

EUpload UploadNamed(const std::string& name) {
    if (name == "route_upload") return EUpload::Route;
    if (name == "recorder_upload") return EUpload::Recorder;
    throw py::value_error("no upload named '" + name + "'");
}

py::tuple Fields(DateTime d) {
    return py::make_tuple(d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second());
}

py::dict StatusDict(const InstrumentStatus& s) {
    py::dict d;
    d["hardware_name"] = s.hardwareName;
    d["hardware_version"] = s.hardwareVersion;
    d["firmware_name"] = s.firmwareName;
    d["firmware_version"] = s.firmwareVersion;
    d["serial_number"] = s.serialNumber;
    d["battery_charge"] = s.batteryCharge;
    d["battery_voltage"] = s.batteryVoltage;
    d["clock"] = Fields(s.clock);
    d["connected"] = s.connected;
    d["device"] = s.device;
    d["latency_timer_ms"] = s.latencyTimerMs;
    d["device_error"] = Service::ToString(s.deviceError);
    d["device_error_text"] = s.deviceErrorText;
    return d;
}

py::dict OutcomeDict(const JobOutcome& o) {
    py::dict d;
    d["result"] = NameOf(o.result);
    d["clock_off"] = o.clockOff;
    d["points"] = o.points;
    d["points_not_measured"] = o.pointsNotMeasured;
    d["esp"] = o.espAnalyses;
    d["esp_not_measured"] = o.espNotMeasured;
    d["fdo"] = o.fdoAnalyses;
    d["fdo_not_measured"] = o.fdoNotMeasured;
    d["files"] = o.filesAttempted;
    d["failed"] = o.filesFailed;
    py::list written;
    for (const WrittenFileInfo& f : o.files) written.append(py::make_tuple(f.path, f.size));
    d["written"] = written;
    return d;
}

py::object TextOrNone(const std::string& text) {
    return text.empty() ? py::object(py::none()) : py::object(py::str(text));
}

// A bridge as `lmr devices --json` gives it: the same keys, None where it gives null.
py::dict DeviceDict(const Service::DeviceInfo& d) {
    const bool canOpen = d.Access == Service::EDeviceError::None;
    py::dict item;
    item["path"] = d.Path;
    item["by_id"] = TextOrNone(d.ById);
    item["vendor_id"] = d.VendorId;
    item["product_id"] = d.ProductId;
    item["serial"] = TextOrNone(d.SerialNumber);
    item["product"] = TextOrNone(d.Product);
    item["manufacturer"] = TextOrNone(d.Manufacturer);
    item["can_open"] = canOpen;
    item["problem"] = canOpen ? py::object(py::none()) : py::object(py::str(Service::ToString(d.Access)));
    item["problem_text"] = TextOrNone(d.AccessText);
    item["held"] = d.Held;
    item["held_by"] = TextOrNone(d.HeldBy);
    item["latency_timer_ms"] = d.LatencyTimerMs < 0 ? py::object(py::none()) : py::object(py::int_(d.LatencyTimerMs));
    return item;
}

std::chrono::milliseconds Milliseconds(double seconds) {
    if (!(seconds >= 0)) throw py::value_error("timeout must be a number of seconds, 0 or more");
    return std::chrono::milliseconds(
        static_cast<int64_t>(std::ceil(std::min(seconds, 1e9) * 1000)));
}

}  // namespace

void BindInstrument(py::module_& m) {
    m.def("version", &LibraryVersion, "The loaded liblumera's version, \"MAJOR.MINOR.PATCH\".");
    m.def("shutdown", &Shutdown, py::arg("timeout_seconds"),
          "At exit: refuses new jobs, cancels the running ones and waits for their end.");
    m.def(
        "upload_date_refusal",
        [](const std::string& upload, int year, int month, int day, int hour, int minute,
           int second) {
            return Service::UploadDateRefusal(
                DateTime::FromCalendar(year, month, day, hour, minute, second),
                UploadNamed(upload));
        },
        "Why the local date cannot be that upload's replacement date; \"\" when it can.");

    m.def("devices",
          [] {
              std::vector<Service::DeviceInfo> found;
              {
                  py::gil_scoped_release nogil;
                  found = Service::LMRService::Devices();
              }
              py::list list;
              for (const Service::DeviceInfo& d : found) list.append(DeviceDict(d));
              return list;
          },
          "The USB serial bridges present, as `lmr devices --json` lists them.");

    py::class_<NativeInstrument>(m, "NativeInstrument", "One C++ Instrument.")
        .def(py::init<>())
        .def(
            "open",
            [](NativeInstrument& n, const std::string& device, double timeoutSeconds) {
                const auto timeout = Milliseconds(timeoutSeconds);
                Result result = Result::Ok;
                {
                    py::gil_scoped_release nogil;
                    result = n.instrument.Open(device, timeout);
                }
                return NameOf(result);
            },
            py::arg("device"), py::arg("timeout_seconds"),
            "Opens the device (\"\": LUMERA_DEVICE, else the first bridge): the result's name.")
        .def(
            "close", [](NativeInstrument& n) { n.instrument.Close(); },
            py::call_guard<py::gil_scoped_release>(),
            "Cancels a running job, waits for its end and closes the device.")
        .def("is_open", [](const NativeInstrument& n) { return n.instrument.IsOpen(); })
        .def("status",
             [](const NativeInstrument& n) {
                 InstrumentStatus status;
                 {
                     py::gil_scoped_release nogil;
                     status = n.instrument.Status();
                 }
                 return StatusDict(status);
             })
        .def("set_clock",
             [](NativeInstrument& n) {
                 Result result = Result::Ok;
                 {
                     py::gil_scoped_release nogil;
                     result = n.instrument.SetClock();
                 }
                 return NameOf(result);
             })
        .def("start_trace",
             [](NativeInstrument& n, const std::string& path) {
                 std::string whyNot;
                 Result result = Result::Ok;
                 {
                     py::gil_scoped_release nogil;
                     result = n.instrument.StartTrace(path, &whyNot);
                 }
                 return py::make_tuple(NameOf(result), whyNot);
             })
        .def("stop_trace",
             [](NativeInstrument& n) {
                 Result result = Result::Ok;
                 {
                     py::gil_scoped_release nogil;
                     result = n.instrument.StopTrace();
                 }
                 return NameOf(result);
             })
        .def(
            "run",
            [](NativeInstrument& n, const std::string& job, const std::string& path,
               py::object progress, std::optional<py::tuple> date) {
                std::optional<DateTime> replacement;
                if (date) {
                    const py::tuple& f = *date;
                    replacement = DateTime::FromCalendar(f[0].cast<int>(), f[1].cast<int>(),
                                                         f[2].cast<int>(), f[3].cast<int>(),
                                                         f[4].cast<int>(), f[5].cast<int>());
                }
                JobRun run(n, JobNamed(job), path, std::move(progress), replacement);
                return OutcomeDict(run.Run());
            },
            py::arg("job"), py::arg("path"), py::arg("progress") = py::none(),
            py::arg("date") = py::none(), "Runs a job to its end: its outcome as a dict.")
        .def_readonly("last_result", &NativeInstrument::lastResult,
                      "The result's name of the last job that ended, also one that raised.")
        .def("recorder_test",
             [](NativeInstrument& n) {
                 Result result = Result::Ok;
                 {
                     py::gil_scoped_release nogil;
                     result = n.instrument.RecorderClearTest();
                 }
                 return NameOf(result);
             })
        .def("recorder_erase", [](NativeInstrument& n) {
            Result result = Result::Ok;
            {
                py::gil_scoped_release nogil;
                result = n.instrument.RecorderErase();
            }
            return NameOf(result);
        });
}

}  // namespace Corvane::Lumera::Python
