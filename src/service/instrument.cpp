// Instrument: an owned service (service_state.h) with its own connection and job threads, and
// each job as one call that waits for the job's finish event.
#include "lumera/Instrument.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "core/written_files.h"
#include "link/connection.h"
#include "link/link_trace.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "link/read_piece.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "platform/device_status.h"
#include "platform/text.h"
#include "recorder/jobs.h"
#include "service/job_engine.h"
#include "service/local_date.h"
#include "service/service_state.h"

namespace Corvane::Lumera {
namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(20);

Result FromEResult(int32_t r) { return static_cast<Result>(r); }

Result FromDeviceError(Service::EDeviceError e) {
    switch (e) {
    case Service::EDeviceError::None: return Result::Ok;
    case Service::EDeviceError::NotPresent: return Result::DeviceNotPresent;
    case Service::EDeviceError::PermissionDenied: return Result::PermissionDenied;
    case Service::EDeviceError::Busy: return Result::DeviceBusy;
    case Service::EDeviceError::NotATerminal: return Result::NotATerminal;
    case Service::EDeviceError::Failed: return Result::DeviceFailed;
    }
    return Result::DeviceFailed;
}

}  // namespace

struct InstrumentState {
    // Open and Close, one at a time; `service` changes only under it.
    mutable std::mutex lifecycle;
    std::unique_ptr<ServiceState> service;
    // A service not started yet, made by StartTrace before Open for its trace; Open starts it.
    std::unique_ptr<ServiceState> prepared;
    // A trace that Close (or an Open that failed) stopped had lost a line: the next StopTrace
    // tells so, since the host asked for that trace and cannot see it otherwise.
    bool stoppedTraceLost = false;
    // One job (or recorder command) at a time.
    std::mutex jobs;

    // What the service's threads report, under `mutex`.
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    bool finished = false;
    bool clockOff = false;
    const JobOptions* options = nullptr;  // of the job that runs, read on the job thread
    std::atomic<bool>* jobCancel = nullptr;  // that job's cancel flag
    std::vector<WrittenFileInfo> files;
    // What the device layer saw of this Instrument's device, written by its threads; kept
    // after Close, so a failed Open's reason stays readable.
    DeviceStatusRecord deviceStatus;

    // On the job thread, after each callback: a token set by now cancels the job at its next
    // check point (the host's own poll of the token may come only after the job has ended).
    void PassOnCancel() {
        if (options->cancel != nullptr && options->cancel->Cancelled()) jobCancel->store(true);
    }
    void Progress(int32_t percent) {
        // The job thread alone reads `options` while a job runs; the host set it before the
        // request, which the start signal orders before this.
        if (options == nullptr) return;
        if (options->progress) options->progress(percent);
        PassOnCancel();
    }
    void Finished() {
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    void ClockOff() {
        {
            std::lock_guard lock(mutex);
            clockOff = true;
        }
        if (options == nullptr) return;
        if (options->clockOff) options->clockOff();
        PassOnCancel();  // the job reads its flag right after this event
    }
    void Item(JobItem item, int32_t index, int32_t count) {
        if (options == nullptr) return;
        if (options->item) options->item(item, index, count);
        PassOnCancel();
    }
    static void Written(void* target, const WrittenFile& file) {
        auto* state = static_cast<InstrumentState*>(target);
        WrittenFileInfo info{AnsiToHost(file.path, std::strlen(file.path)), file.size,
                             file.sha256 != nullptr ? std::string(file.sha256) : std::string()};
        std::lock_guard lock(state->mutex);
        state->files.push_back(std::move(info));
    }

    void Wire(ServiceState& s);
    void Stop();
    JobOutcome RunJob(int32_t code, const std::string& name, const JobOptions& options);
};

void InstrumentState::Wire(ServiceState& s) {
    ServiceEvents& e = s.events;
    const InstrumentState& tag = *this;
    e.OnConnected.Add(Handler<>(tag, [this] {
        std::lock_guard lock(mutex);
        connected = true;
        changed.notify_all();
    }));
    e.OnDisconnected.Add(Handler<>(tag, [this] {
        std::lock_guard lock(mutex);
        connected = false;
    }));
    for (EventList<int32_t>* list : {&e.OnDLProgress, &e.OnULProgress, &e.OnULFdrProgress}) {
        list->Add(Handler<int32_t>(tag, [this](int32_t percent) { Progress(percent); }));
    }
    for (EventList<>* list : {&e.OnDLFinish, &e.OnULFinish, &e.OnULFdrFinish}) {
        list->Add(Handler<>(tag, [this] { Finished(); }));
    }
    e.OnULFechayHoraError.Add(Handler<>(tag, [this] { ClockOff(); }));
    e.OnULFdrFechayHoraError.Add(Handler<>(tag, [this] { ClockOff(); }));
    e.OnULValoresFinish.Add(Handler<>(tag, [this] { Item(JobItem::RouteValues, 0, 0); }));
    e.OnULAnalisisInit.Add(Handler<int32_t, int32_t>(tag, [this](int32_t i, int32_t n) { Item(JobItem::RouteAnalysis, i, n); }));
    e.OnULFdrAnalisisInit.Add(
        Handler<int32_t, int32_t>(tag, [this](int32_t i, int32_t n) { Item(JobItem::RecorderAnalysis, i, n); }));
    e.OnULFdrTendenciasInit.Add(Handler<>(tag, [this] { Item(JobItem::RecorderTrend, 0, 0); }));
    e.OnULFdrOdsInit.Add(
        Handler<int32_t, int32_t>(tag, [this](int32_t i, int32_t n) { Item(JobItem::RecorderOdsTest, i, n); }));
    s.context.written = WrittenFileHook{&InstrumentState::Written, this};
}

// Ends the connection thread (which closes the device) and the job thread, and waits for both.
void InstrumentState::Stop() {
    ServiceState& s = *service;
    JobState& j = s.jobs;
    j.m_LmrDLCancel.store(true);
    j.m_LmrULCancel.store(true);
    j.m_LmrULFDRCancel.store(true);
    s.link.m_DoMotor.Clear();
    StopJobThread(s);
    if (s.jobThread.joinable()) s.jobThread.join();
    if (s.connectionThread.joinable()) s.connectionThread.join();
    if (!StopLinkTrace(s.link.trace)) stoppedTraceLost = true;
}

JobOutcome InstrumentState::RunJob(int32_t code, const std::string& name, const JobOptions& opts) {
    JobOutcome outcome;
    // Close waits for `jobs` before it stops the service, so the service stays while this runs.
    std::lock_guard jobLock(jobs);
    ServiceState* running = nullptr;
    {
        std::lock_guard life(lifecycle);
        running = service.get();
    }
    if (running == nullptr) {
        outcome.result = Result::NotOpen;
        return outcome;
    }
    // The engine clears the job's flag as it starts it, and a quick job may end before the
    // first look at the token: one set already means the job does not start.
    if (opts.cancel != nullptr && opts.cancel->Cancelled()) {
        outcome.result = Result::Cancelled;
        if (opts.cancelling) opts.cancelling();
        return outcome;
    }
    ServiceState& s = *running;
    s.jobs.m_UpLoadFecha.store(opts.replacementDate ? LocalToInstrument(*opts.replacementDate)
                                                    : LocalToInstrument(LocalNowDateTime()));
    {
        std::lock_guard lock(mutex);
        finished = false;
        clockOff = false;
        files.clear();
    }
    std::atomic<bool>* cancel = code == kJobDownload      ? &s.jobs.m_LmrDLCancel
                                : code == kJobRouteUpload ? &s.jobs.m_LmrULCancel
                                                          : &s.jobs.m_LmrULFDRCancel;
    options = &opts;
    jobCancel = cancel;
    // The token is free: jobs run one at a time here, and the last one's finish has come, but
    // its thread may not have returned the token yet.
    RequestJobWaiting(s, code, name);
    bool told = false;  // opts.cancelling was called
    {
        std::unique_lock lock(mutex);
        while (!changed.wait_for(lock, kCancelPoll, [this] { return finished; })) {
            if (opts.cancel == nullptr || !opts.cancel->Cancelled()) continue;
            cancel->store(true);
            if (!told && opts.cancelling) {
                lock.unlock();
                opts.cancelling();
                lock.lock();
            }
            told = true;
        }
        options = nullptr;
        jobCancel = nullptr;
        outcome.clockOff = clockOff;
        outcome.files = std::move(files);
        files.clear();
    }
    const JobState& j = s.jobs;
    switch (code) {
    case kJobDownload: outcome.result = FromEResult(j.m_LmrDLResultado.load()); break;
    case kJobRouteUpload:
        outcome.result = FromEResult(j.m_LmrULResultado.load());
        outcome.points = j.m_PntCant.load();
        outcome.pointsNotMeasured = j.m_PntNMed.load();
        outcome.espAnalyses = j.m_EspCant.load();
        outcome.espNotMeasured = j.m_EspNMed.load();
        outcome.fdoAnalyses = j.m_FdoCant.load();
        outcome.fdoNotMeasured = j.m_FdoNMed.load();
        break;
    default:
        outcome.result = FromEResult(j.m_LmrULFdrResultado.load());
        outcome.filesAttempted = j.m_UpLoadCount.load();
        outcome.filesFailed = j.m_UpLoadErrCount.load();
        break;
    }
    // A token set just before the job ended, which it ended through, without a poll between.
    if (!told && opts.cancelling && outcome.result == Result::Cancelled && opts.cancel != nullptr &&
        opts.cancel->Cancelled()) {
        opts.cancelling();
    }
    return outcome;
}

Instrument::Instrument() : state_(std::make_unique<InstrumentState>()) {}

Instrument::~Instrument() { Close(); }

Result Instrument::Open(const std::string& device, std::chrono::milliseconds timeout) {
    const CancelToken never;
    return Open(device, timeout, never);
}

Result Instrument::Open(const std::string& device, std::chrono::milliseconds timeout, const CancelToken& cancel) {
    InstrumentState& st = *state_;
    {
        std::lock_guard life(st.lifecycle);
        if (st.service) return Result::InvalidArgument;
        auto service = st.prepared ? std::move(st.prepared) : std::make_unique<ServiceState>();
        const char* fromEnvironment = std::getenv("LUMERA_DEVICE");
        service->link.ownDevice = true;
        service->link.deviceName = !device.empty() ? device
                                   : fromEnvironment != nullptr ? fromEnvironment
                                                                : std::string();
        {
            std::lock_guard lock(st.mutex);
            st.connected = false;
        }
        st.Wire(*service);
        service->started.store(true);
        st.deviceStatus.Clear();
        DeviceStatusRecord* record = &st.deviceStatus;
        service->connectionThread = std::thread([record, link = &service->link] {
            const DeviceStatusScope scope(*record);
            LMRMotorThread(link);
        });
        service->jobThread = std::thread([record, running = service.get()] {
            const DeviceStatusScope scope(*record);  // its read pieces follow this device
            LMRSrvMotorThread(running);
        });
        st.service = std::move(service);
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Result result = Result::NoAnswer;
    for (;;) {
        {
            std::unique_lock lock(st.mutex);
            if (st.connected) {
                result = Result::Ok;
                break;
            }
        }
        if (cancel.Cancelled()) {
            result = Result::Cancelled;
            break;
        }
        {
            // `service` only under `lifecycle`: a Close on another thread may end it meanwhile.
            std::lock_guard life(st.lifecycle);
            if (!st.service) {
                result = Result::Cancelled;
                break;
            }
            // A device that cannot be opened is told at once, once the engine has tried it.
            if (st.service->link.openAttempts.load() > 0) {
                const DeviceStatus status = st.deviceStatus.Read();
                if (status.problem != Service::EDeviceError::None) {
                    result = FromDeviceError(status.problem);
                    break;
                }
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::unique_lock lock(st.mutex);
        st.changed.wait_for(lock, std::chrono::milliseconds(10), [&st] { return st.connected; });
    }
    if (result != Result::Ok) Close();
    return result;
}

void Instrument::Close() {
    InstrumentState& st = *state_;
    std::unique_ptr<ServiceState> service;
    {
        std::lock_guard life(st.lifecycle);
        st.prepared.reset();
        if (!st.service) return;
        st.service->jobs.m_LmrDLCancel.store(true);
        st.service->jobs.m_LmrULCancel.store(true);
        st.service->jobs.m_LmrULFDRCancel.store(true);
    }
    // A job that runs holds `jobs`; it ends at its next check point.
    std::lock_guard jobLock(st.jobs);
    {
        std::lock_guard life(st.lifecycle);
        if (!st.service) return;
        st.Stop();
        service = std::move(st.service);
    }
    std::lock_guard lock(st.mutex);
    st.connected = false;
}

bool Instrument::IsOpen() const {
    std::lock_guard life(state_->lifecycle);
    return state_->service != nullptr;
}

InstrumentStatus Instrument::Status() const {
    InstrumentStatus status;
    const DeviceStatus device = state_->deviceStatus.Read();
    status.deviceError = device.problem;
    status.deviceErrorText = device.problemText;
    status.latencyTimerMs = device.latencyMs;
    std::lock_guard life(state_->lifecycle);
    if (!state_->service) return status;
    ServiceState& s = *state_->service;
    status.connected = s.link.m_Conectado.load();
    status.device = device.path;
    {
        std::lock_guard lock(s.identLock);
        if (s.m_Ident) {
            status.hardwareName = s.m_Ident->HardwareName();
            status.hardwareVersion = s.m_Ident->HardwareVersion();
            status.firmwareName = s.m_Ident->FirmwareName();
            status.firmwareVersion = s.m_Ident->FirmwareVersion();
            status.serialNumber = s.m_Ident->SerialNumber();
        }
    }
    {
        std::lock_guard lock(s.link.m_LmrLock);
        status.batteryCharge = s.link.m_BatSts.carga;
        status.batteryVoltage = s.link.m_BatSts.tension;
    }
    status.clock = InstrumentToDateTime(s.link.m_LmrDate.load());
    const int32_t maxData = CurrentMaxData(s.link);
    status.readPieceBytes = UsablePacketLength(maxData) ? CurrentReadPiece(maxData) : 0;
    return status;
}

Result Instrument::SetClock() {
    std::lock_guard life(state_->lifecycle);
    if (!state_->service) return Result::NotOpen;
    const uint32_t now = InstrumentNow();
    return RWCWrite(state_->service->link, Address::Clock, Address::kSize_Clock, &now) ? Result::Ok
                                                                                       : Result::LinkFailed;
}

Result Instrument::StartTrace(const std::string& path, std::string* whyNot) {
    InstrumentState& st = *state_;
    std::lock_guard life(st.lifecycle);
    if (!st.service && !st.prepared) st.prepared = std::make_unique<ServiceState>();
    st.stoppedTraceLost = false;
    ServiceState& s = st.service ? *st.service : *st.prepared;
    return StartLinkTrace(s.link.trace, path, whyNot) ? Result::Ok : Result::FileFailed;
}

Result Instrument::StopTrace() {
    InstrumentState& st = *state_;
    std::lock_guard life(st.lifecycle);
    ServiceState* s = st.service ? st.service.get() : st.prepared.get();
    if (s == nullptr) {
        const bool lost = std::exchange(st.stoppedTraceLost, false);
        return lost ? Result::FileFailed : Result::NotOpen;
    }
    return StopLinkTrace(s->link.trace) ? Result::Ok : Result::FileFailed;
}

std::vector<Service::DeviceInfo> Instrument::Devices() { return Service::LMRService::Devices(); }

JobOutcome Instrument::RouteDownload(const std::string& routeFile, const JobOptions& options) {
    return state_->RunJob(kJobDownload, routeFile, options);
}

JobOutcome Instrument::RouteUpload(const std::string& file, const JobOptions& options) {
    return state_->RunJob(kJobRouteUpload, file, options);
}

JobOutcome Instrument::RecorderUpload(const std::string& folder, const JobOptions& options) {
    return state_->RunJob(kJobRecorderUpload, folder, options);
}

Result Instrument::RecorderClearTest() {
    std::lock_guard life(state_->lifecycle);
    if (!state_->service) return Result::NotOpen;
    return FromEResult(LMRSrvFdrClearTest(state_->service->context));
}

Result Instrument::RecorderErase() {
    std::lock_guard life(state_->lifecycle);
    if (!state_->service) return Result::NotOpen;
    return FromEResult(LMRSrvFdrErase(state_->service->context));
}

}  // namespace Corvane::Lumera
