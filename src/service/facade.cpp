// LMRService: lifecycle, device state, job requests and job state.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/job_state.h"
#include "link/connection.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "platform/clock.h"
#include "platform/ftdi.h"
#include "recorder/jobs.h"
#include "service/default_service.h"
#include "service/local_date.h"
#include "service/job_engine.h"

namespace Corvane::Lumera {

namespace {

// LUMERA_DEVICE names the device when the host chose none: neither through SetDevicePath nor
// (inside the library's own programs) through the platform's device path.
void UseDeviceFromEnvironment() {
    // The flag is tested as well as the path, so a host that called SetDevicePath with an empty
    // string still counts as having chosen, and the environment is not read.
    if (DefaultService().devicePathSet.load() || !FtDevicePath().empty()) return;
    const char* device = std::getenv("LUMERA_DEVICE");
    if (device != nullptr && *device != '\0') FtSetDevicePath(device);
}

// The job thread stores its result as a plain int32_t; the cast does not check the range.
Service::EResult Result(const std::atomic<int32_t>& r) {
    return static_cast<Service::EResult>(r.load());
}

}  // namespace
}  // namespace Corvane::Lumera

namespace Corvane::Lumera::Service {

std::string ToString(EResult r) {
    switch (r) {
    case EResult::OK: return "OK";
    case EResult::Cancel: return "Cancel";
    case EResult::ComErr: return "ComErr";
    case EResult::VersionErr: return "VersionErr";
    case EResult::FileErr: return "FileErr";
    case EResult::FileTypeErr: return "FileTypeErr";
    case EResult::FdrEmpty: return "FdrEmpty";
    case EResult::Busy: return "Busy";
    }
    // Reached by a number outside the enum, so 42 gives "EResult(42)".
    return "EResult(" + std::to_string(static_cast<int32_t>(r)) + ")";
}

void LMRService::SetDevicePath(const std::string& path) {
    DefaultService().devicePathSet.store(true);
    FtSetDevicePath(path);
}

void LMRService::Init() {
    // The service runs once per process: a second Init changes nothing.
    if (DefaultService().started.exchange(true)) return;
    // The device is settled before the connection thread starts.
    UseDeviceFromEnvironment();
    // Both threads are detached, so nothing can join them; WaitEnded learns of the end through
    // m_FinishEvent instead.
    std::thread(LMRMotorThread, &Link()).detach();
    std::thread(LMRSrvMotorThread, &DefaultService()).detach();
}

// Only clears the run flag and returns; a host that needs the end itself calls WaitEnded next.
// `started` stays set, so a later Init does nothing.
void LMRService::End() { Link().m_DoMotor.Clear(); }

// Returns true at once if Init never ran. A negative timeout counts as zero: -5 becomes 0 ms,
// which only looks at the event.
bool LMRService::WaitEnded(int32_t timeoutMs) {
    if (!DefaultService().started.load()) return true;
    if (!DefaultService().ended.load()) {
        if (!Link().m_FinishEvent.WaitFor(std::chrono::milliseconds(std::max(timeoutMs, 0)))) return false;
        // Remembered so that later calls return true without waiting on the event again.
        DefaultService().ended.store(true);
    }
    return true;
}

bool LMRService::Conectado() { return Link().m_Conectado.load(); }

// The pointer is copied under identLock because the connection engine's report replaces m_Ident
// under the same lock. Callers must allow for null.
Entity::LmrIdentPtr LMRService::Ident() {
    ServiceState& s = DefaultService();
    std::lock_guard lock(s.identLock);
    return s.m_Ident;
}

// Charge and voltage are read under separate locks, so a BatCarga and a BatTension call may see
// different battery readings.
int32_t LMRService::BatCarga() {
    std::lock_guard lock(Link().m_LmrLock);
    return Link().m_BatSts.carga;
}

int32_t LMRService::BatTension() {
    std::lock_guard lock(Link().m_LmrLock);
    return Link().m_BatSts.tension;
}

DateTime LMRService::Fecha() { return InstrumentToDateTime(Link().m_LmrDate.load()); }

bool LMRService::AjustarFecha() {
    const uint32_t now = InstrumentNow();
    return RWCWrite(Link(), Address::Clock, Address::kSize_Clock, &now);
}

// True means only that the job was started; false means the idle token was taken, as while another
// job runs. The outcome is read with DownLoadResultado once OnDLFinish is raised, since the result
// is stored before that event.
bool LMRService::DownLoadFromFile(const std::string& FileName) {
    return RequestJob(DefaultService(), kJobDownload, FileName);
}
bool LMRService::UpLoadInitToFile(const std::string& FileName) {
    return RequestJob(DefaultService(), kJobRouteUpload, FileName);
}
bool LMRService::UpLoadFdrInit(const std::string& Path) {
    return RequestJob(DefaultService(), kJobRecorderUpload, Path);
}

// Starting a download clears this flag, so a cancel set before the request has no effect on it.
void LMRService::DownLoadCancel() { Jobs().m_LmrDLCancel.store(true); }
EResult LMRService::DownLoadResultado() { return Result(Jobs().m_LmrDLResultado); }
void LMRService::UpLoadCancel() { Jobs().m_LmrULCancel.store(true); }
void LMRService::UpLoadSetFecha(DateTime Value) { Jobs().m_UpLoadFecha.store(LocalToInstrument(Value)); }
EResult LMRService::UpLoadResultado() { return Result(Jobs().m_LmrULResultado); }
int32_t LMRService::UpLoadPntCantidad() { return Jobs().m_PntCant.load(); }
int32_t LMRService::UpLoadPntNoMedidos() { return Jobs().m_PntNMed.load(); }
int32_t LMRService::UpLoadEspCantidad() { return Jobs().m_EspCant.load(); }
int32_t LMRService::UpLoadEspNoMedidos() { return Jobs().m_EspNMed.load(); }
int32_t LMRService::UpLoadFdoCantidad() { return Jobs().m_FdoCant.load(); }
int32_t LMRService::UpLoadFdoNoMedidos() { return Jobs().m_FdoNMed.load(); }
void LMRService::UpLoadFdrCancel() { Jobs().m_LmrULFDRCancel.store(true); }
// Shares m_UpLoadFecha with UpLoadSetFecha: the last call of either sets the date for both kinds
// of upload.
void LMRService::UpLoadFdrSetFecha(DateTime Value) { Jobs().m_UpLoadFecha.store(LocalToInstrument(Value)); }
EResult LMRService::UpLoadFdrResultado() { return Result(Jobs().m_LmrULFdrResultado); }
int32_t LMRService::UpLoadFdrCount() { return Jobs().m_UpLoadCount.load(); }
int32_t LMRService::UpLoadFdrErrorCount() { return Jobs().m_UpLoadErrCount.load(); }

// Runs on the caller's thread, not through RequestJob, so the result is the return value and no
// idle token is taken.
EResult LMRService::FdrClearTest() {
    return static_cast<EResult>(LMRSrvFdrClearTest(DefaultJobContext()));
}
EResult LMRService::FdrErase() { return static_cast<EResult>(LMRSrvFdrErase(DefaultJobContext())); }

}  // namespace Corvane::Lumera::Service
