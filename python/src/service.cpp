// The facade for Python: the calls that are quick map one to one; a job runs to its end while
// the calling thread waits with the GIL released, so other Python threads go on, and the
// job's progress reaches a Python callable on the job thread with the GIL held.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "bindings.h"
#include "lumera/LMRService.h"
#include "lumera/UploadDate.h"
#include "lumera/Version.h"

namespace py = pybind11;

namespace Corvane::Lumera::Python {
namespace {

using Service::EResult;
using Service::EUpload;
using Service::LMRService;

enum class Job { RouteDownload, RouteUpload, RecorderUpload };

Job JobNamed(const std::string& name) {
    if (name == "route_download") return Job::RouteDownload;
    if (name == "route_upload") return Job::RouteUpload;
    if (name == "recorder_upload") return Job::RecorderUpload;
    throw py::value_error("no job named '" + name + "'");
}

// How long a request is retried while the previous job's idle token is on its way back: the
// job thread returns it right after the finish handlers, so this is only ever a short wait.
constexpr auto kHandOver = std::chrono::seconds(2);
// How often the waiting thread looks for a signal (Ctrl-C) while the job runs.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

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

// One job, from request to result, as a Python thread waits for it.
class JobRun {
public:
    JobRun(Job job, py::object progress) : job_(job), progress_(std::move(progress)) {}
    JobRun(const JobRun&) = delete;
    JobRun& operator=(const JobRun&) = delete;

    // With the GIL held. The result's name, or nothing when the job engine stayed busy. A
    // KeyboardInterrupt while the job runs cancels it, waits for its end and is raised then; so
    // is an exception from the progress callable, which cancels the job as well.
    std::optional<std::string> Run(const std::string& path) {
        const Registration registration(*this);
        bool accepted = false;
        {
            py::gil_scoped_release nogil;
            Handlers(true);
            const auto deadline = std::chrono::steady_clock::now() + kHandOver;
            while (!(accepted = Request(path)) && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!accepted) Handlers(false);
        }
        if (!accepted) return std::nullopt;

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
                Cancel();
            }
        }
        {
            py::gil_scoped_release nogil;
            Handlers(false);
        }
        if (interrupt) throw *interrupt;
        if (progressError_) throw *progressError_;
        return Service::ToString(Result());
    }

    // The stored result of the last finished job of that kind.
    static EResult ResultOf(const std::string& job) { return ResultOf(JobNamed(job)); }

    void Cancel() const {
        switch (job_) {
        case Job::RouteDownload: LMRService::DownLoadCancel(); break;
        case Job::RouteUpload: LMRService::UpLoadCancel(); break;
        case Job::RecorderUpload: LMRService::UpLoadFdrCancel(); break;
        }
    }

private:
    // The run among the active ones for as long as Run lasts; refused once the interpreter
    // exits.
    class Registration {
    public:
        explicit Registration(JobRun& run) : run_(run) {
            ActiveRuns& active = Active();
            std::lock_guard lock(active.mutex);
            if (active.closing) throw std::runtime_error("the interpreter is exiting: no job starts now");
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

    bool Request(const std::string& path) const {
        switch (job_) {
        case Job::RouteDownload: return LMRService::DownLoadFromFile(path);
        case Job::RouteUpload: return LMRService::UpLoadInitToFile(path);
        case Job::RecorderUpload: return LMRService::UpLoadFdrInit(path);
        }
        return false;
    }
    EResult Result() const { return ResultOf(job_); }

    static EResult ResultOf(Job job) {
        switch (job) {
        case Job::RouteDownload: return LMRService::DownLoadResultado();
        case Job::RouteUpload: return LMRService::UpLoadResultado();
        case Job::RecorderUpload: return LMRService::UpLoadFdrResultado();
        }
        return EResult::OK;
    }

    // Adds or removes this run's progress and finish handlers; without the GIL, since a
    // raising holds the event lock while the progress handler waits for the GIL.
    void Handlers(bool add) {
        const LMRService::ValueHandler progress(*this, [this](int32_t v) { OnProgress(v); });
        const LMRService::EventHandler finish(*this, [this] { OnFinish(); });
        switch (job_) {
        case Job::RouteDownload:
            add ? LMRService::add_OnDLProgress(progress) : LMRService::remove_OnDLProgress(progress);
            add ? LMRService::add_OnDLFinish(finish) : LMRService::remove_OnDLFinish(finish);
            break;
        case Job::RouteUpload:
            add ? LMRService::add_OnULProgress(progress) : LMRService::remove_OnULProgress(progress);
            add ? LMRService::add_OnULFinish(finish) : LMRService::remove_OnULFinish(finish);
            break;
        case Job::RecorderUpload:
            add ? LMRService::add_OnULFdrProgress(progress) : LMRService::remove_OnULFdrProgress(progress);
            add ? LMRService::add_OnULFdrFinish(finish) : LMRService::remove_OnULFdrFinish(finish);
            break;
        }
    }

    // On the job thread.
    void OnProgress(int32_t percent) {
        py::gil_scoped_acquire gil;
        if (progress_.is_none() || progressError_) return;
        try {
            progress_(percent);
        } catch (py::error_already_set& e) {
            progressError_ = e;
            Cancel();
        }
    }
    void OnFinish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        cv_.notify_all();
    }

    const Job job_;
    const py::object progress_;                          // a callable or None
    std::optional<py::error_already_set> progressError_; // under the GIL
    std::mutex mutex_;
    std::condition_variable cv_;
    bool finished_ = false;
};

py::tuple Fields(DateTime d) {
    return py::make_tuple(d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second());
}

// At the interpreter's exit (atexit, after the threads it joins): no run starts any more, the
// running ones are cancelled, and their end is awaited for up to `timeoutSeconds`. True when
// none is left.
bool Shutdown(double timeoutSeconds) {
    py::gil_scoped_release nogil;  // the runs' threads take the GIL to end
    ActiveRuns& active = Active();
    std::unique_lock lock(active.mutex);
    active.closing = true;
    for (const JobRun* run : active.runs) run->Cancel();
    return active.ended.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                 [&] { return active.runs.empty(); });
}

EUpload UploadNamed(const std::string& name) {
    if (name == "route_upload") return EUpload::Route;
    if (name == "recorder_upload") return EUpload::Recorder;
    throw py::value_error("no upload named '" + name + "'");
}

}  // namespace

void BindService(py::module_& m) {
    m.def("version", &LibraryVersion, "The loaded liblumera's version, \"MAJOR.MINOR.PATCH\".");
    m.def("shutdown", &Shutdown, py::arg("timeout_seconds"),
          "At exit: refuses new jobs, cancels the running ones and waits for their end.");
    m.def("device_error", [] { return Service::ToString(LMRService::DeviceError()); },
          "The name of the device error of the last opening (\"None\" once one succeeds).");
    m.def("device_error_text", &LMRService::DeviceErrorText);
    m.def("latency_timer", &LMRService::LatencyTimer);
    m.def("upload_date_refusal",
          [](const std::string& upload, int year, int month, int day, int hour, int minute, int second) {
              return Service::UploadDateRefusal(DateTime::FromCalendar(year, month, day, hour, minute, second),
                                                UploadNamed(upload));
          },
          "Why the local date cannot be that upload's replacement date; \"\" when it can.");
    m.def("set_device_path", &LMRService::SetDevicePath,
          "The device Init opens; empty: the first FTDI bridge.");
    m.def("init", &LMRService::Init);
    m.def("end", &LMRService::End);
    m.def("wait_ended", &LMRService::WaitEnded, py::arg("timeout_ms"),
          py::call_guard<py::gil_scoped_release>());
    m.def("connected", &LMRService::Conectado);
    m.def("ident", []() -> py::object {
        const auto ident = LMRService::Ident();
        if (!ident) return py::none();
        py::dict d;
        d["hardware_name"] = ident->HardwareName();
        d["hardware_version"] = ident->HardwareVersion();
        d["firmware_name"] = ident->FirmwareName();
        d["firmware_version"] = ident->FirmwareVersion();
        d["serial_number"] = ident->SerialNumber();
        return py::object(std::move(d));
    });
    m.def("battery", [] {
        int32_t charge = 0, voltage = 0;
        {
            py::gil_scoped_release nogil;
            charge = LMRService::BatCarga();
            voltage = LMRService::BatTension();
        }
        return py::make_tuple(charge, voltage);
    });
    m.def("clock", [] { return Fields(LMRService::Fecha()); },
          "The instrument's clock as (year, month, day, hour, minute, second), UTC.");
    m.def("set_clock", &LMRService::AjustarFecha, py::call_guard<py::gil_scoped_release>());
    m.def("set_upload_date",
          [](int year, int month, int day, int hour, int minute, int second) {
              LMRService::UpLoadSetFecha(DateTime::FromCalendar(year, month, day, hour, minute, second));
          },
          "The replacement date of both uploads, a local date and time.");
    m.def("run_job",
          [](const std::string& job, const std::string& path, py::object progress) {
              JobRun run(JobNamed(job), std::move(progress));
              return run.Run(path);
          },
          py::arg("job"), py::arg("path"), py::arg("progress") = py::none(),
          "Runs a job to its end: its result's name, or None when another job kept the engine.");
    m.def("result", [](const std::string& job) { return Service::ToString(JobRun::ResultOf(job)); },
          py::arg("job"), "The result's name of the last finished job of that kind.");
    m.def("route_counts", [] {
        py::dict d;
        d["points"] = LMRService::UpLoadPntCantidad();
        d["points_not_measured"] = LMRService::UpLoadPntNoMedidos();
        d["esp"] = LMRService::UpLoadEspCantidad();
        d["esp_not_measured"] = LMRService::UpLoadEspNoMedidos();
        d["fdo"] = LMRService::UpLoadFdoCantidad();
        d["fdo_not_measured"] = LMRService::UpLoadFdoNoMedidos();
        return d;
    });
    m.def("recorder_counts", [] {
        return py::make_tuple(LMRService::UpLoadFdrCount(), LMRService::UpLoadFdrErrorCount());
    });
    m.def("recorder_test", [] { return Service::ToString(LMRService::FdrClearTest()); },
          py::call_guard<py::gil_scoped_release>());
    m.def("recorder_erase", [] { return Service::ToString(LMRService::FdrErase()); },
          py::call_guard<py::gil_scoped_release>());
}

}  // namespace Corvane::Lumera::Python
