// The C interface over the facade: lifecycle, device state, jobs and job state.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>

#include "calendar_date.h"
#include "fixed_text.h"
#include "lumera/LMRService.h"
#include "lumera/UploadDate.h"
#include "lumera/Version.h"
#include "lumera/lumera.h"

using Corvane::Lumera::DateTime;
using Corvane::Lumera::CInterface::CalendarDate;
using Corvane::Lumera::CInterface::CopyText;
using Corvane::Lumera::Service::EResult;
using Corvane::Lumera::Service::EUpload;
using Corvane::Lumera::Service::LMRService;

namespace {

static_assert(LUMERA_OK == static_cast<int>(EResult::OK));
static_assert(LUMERA_CANCEL == static_cast<int>(EResult::Cancel));
static_assert(LUMERA_COM_ERR == static_cast<int>(EResult::ComErr));
static_assert(LUMERA_VERSION_ERR == static_cast<int>(EResult::VersionErr));
static_assert(LUMERA_FILE_ERR == static_cast<int>(EResult::FileErr));
static_assert(LUMERA_FILE_TYPE_ERR == static_cast<int>(EResult::FileTypeErr));
static_assert(LUMERA_FDR_EMPTY == static_cast<int>(EResult::FdrEmpty));
static_assert(LUMERA_BUSY == static_cast<int>(EResult::Busy));

lumera_result ToC(EResult r) { return static_cast<lumera_result>(r); }

// A job request with a C string; a NULL name or a name that cannot be copied starts nothing.
template <class Request>
int RequestWith(const char* name, Request request) {
    if (name == nullptr) return 0;
    try {
        return request(std::string(name)) ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::string FieldsText(const lumera_datetime& d) {
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day,
                  d.hour, d.minute, d.second);
    return text;
}

// Why `local` cannot be the replacement date of the uploads named, "" when it can.
std::string DateRefusal(const lumera_datetime* local, std::initializer_list<EUpload> uploads) {
    if (local == nullptr) return "no date given";
    const std::optional<DateTime> date = CalendarDate(*local);
    if (!date) return FieldsText(*local) + " is no calendar date";
    for (const EUpload upload : uploads) {
        std::string refusal = Corvane::Lumera::Service::UploadDateRefusal(*date, upload);
        if (!refusal.empty()) return refusal;
    }
    return "";
}

}  // namespace

extern "C" {

const char* lumera_version(void) { return Corvane::Lumera::LibraryVersion(); }

const char* lumera_result_name(int result) {
    switch (result) {
    case LUMERA_OK: return "OK";
    case LUMERA_CANCEL: return "Cancel";
    case LUMERA_COM_ERR: return "ComErr";
    case LUMERA_VERSION_ERR: return "VersionErr";
    case LUMERA_FILE_ERR: return "FileErr";
    case LUMERA_FILE_TYPE_ERR: return "FileTypeErr";
    case LUMERA_FDR_EMPTY: return "FdrEmpty";
    case LUMERA_BUSY: return "Busy";
    case LUMERA_NOT_OPEN: return "NotOpen";
    case LUMERA_OPEN_NOT_PRESENT: return "DeviceNotPresent";
    case LUMERA_OPEN_PERMISSION_DENIED: return "PermissionDenied";
    case LUMERA_OPEN_BUSY: return "DeviceBusy";
    case LUMERA_OPEN_NOT_A_TERMINAL: return "NotATerminal";
    case LUMERA_OPEN_FAILED: return "DeviceFailed";
    case LUMERA_NO_ANSWER: return "NoAnswer";
    case LUMERA_INVALID_ARGUMENT: return "InvalidArgument";
    default: return "EResult(?)";
    }
}

void lumera_set_device_path(const char* path) {
    try {
        // Naming no device still counts as a choice to the facade, which then no longer reads
        // LUMERA_DEVICE at Init: so it is read here.
        if (path == nullptr || *path == '\0') {
            const char* fromEnvironment = std::getenv("LUMERA_DEVICE");
            path = fromEnvironment != nullptr ? fromEnvironment : "";
        }
        LMRService::SetDevicePath(path);
    } catch (const std::exception&) {
    }
}

void lumera_init(void) {
    try {
        LMRService::Init();
    } catch (const std::exception&) {
    }
}
void lumera_end(void) { LMRService::End(); }
int lumera_wait_ended(int32_t timeout_ms) { return LMRService::WaitEnded(timeout_ms) ? 1 : 0; }

int lumera_connected(void) { return LMRService::Conectado() ? 1 : 0; }

int lumera_ident_get(lumera_ident* out) {
    if (out == nullptr) return 0;
    *out = lumera_ident{};
    const auto ident = LMRService::Ident();
    if (!ident) return 0;
    CopyText(out->hardware_name, ident->HardwareName());
    out->hardware_version = ident->HardwareVersion();
    CopyText(out->firmware_name, ident->FirmwareName());
    out->firmware_version = ident->FirmwareVersion();
    out->serial_number = ident->SerialNumber();
    return 1;
}

int32_t lumera_battery_charge(void) { return LMRService::BatCarga(); }
int32_t lumera_battery_voltage(void) { return LMRService::BatTension(); }

lumera_datetime lumera_clock(void) {
    const DateTime d = LMRService::Fecha();
    return lumera_datetime{d.Year(), d.Month(), d.Day(), d.Hour(), d.Minute(), d.Second()};
}
int lumera_set_clock(void) { return LMRService::AjustarFecha() ? 1 : 0; }

int lumera_route_download(const char* route_file) {
    return RequestWith(route_file, [](const std::string& n) { return LMRService::DownLoadFromFile(n); });
}
int lumera_route_upload(const char* upload_file) {
    return RequestWith(upload_file, [](const std::string& n) { return LMRService::UpLoadInitToFile(n); });
}
int lumera_recorder_upload(const char* folder) {
    return RequestWith(folder, [](const std::string& n) { return LMRService::UpLoadFdrInit(n); });
}

void lumera_route_download_cancel(void) { LMRService::DownLoadCancel(); }
void lumera_route_upload_cancel(void) { LMRService::UpLoadCancel(); }
void lumera_recorder_upload_cancel(void) { LMRService::UpLoadFdrCancel(); }

lumera_result lumera_route_download_result(void) { return ToC(LMRService::DownLoadResultado()); }
lumera_result lumera_route_upload_result(void) { return ToC(LMRService::UpLoadResultado()); }
lumera_result lumera_recorder_upload_result(void) { return ToC(LMRService::UpLoadFdrResultado()); }

int lumera_upload_set_date_for(lumera_upload upload, const lumera_datetime* local, char* why,
                               size_t why_size) {
    try {
        if (upload != LUMERA_UPLOAD_ROUTE && upload != LUMERA_UPLOAD_RECORDER) {
            CopyText(why, why_size, "no upload of that kind");
            return 0;
        }
        const std::string refusal = DateRefusal(
            local, {upload == LUMERA_UPLOAD_ROUTE ? EUpload::Route : EUpload::Recorder});
        if (!refusal.empty()) {
            CopyText(why, why_size, refusal);
            return 0;
        }
    } catch (const std::exception&) {
        CopyText(why, why_size, "out of memory");
        return 0;
    }
    // Both setters store the one replacement date.
    LMRService::UpLoadSetFecha(*CalendarDate(*local));
    return 1;
}

int lumera_upload_set_date(const lumera_datetime* local) {
    try {
        if (!DateRefusal(local, {EUpload::Route, EUpload::Recorder}).empty()) return 0;
    } catch (const std::exception&) {
        return 0;
    }
    LMRService::UpLoadSetFecha(*CalendarDate(*local));
    return 1;
}

int lumera_start_trace(const char* path, char* why, size_t why_size) {
    if (path == nullptr) {
        CopyText(why, why_size, "no file named");
        return 0;
    }
    try {
        std::string whyNot;
        if (LMRService::StartTrace(path, &whyNot)) return 1;
        CopyText(why, why_size, whyNot);
    } catch (const std::exception&) {
        CopyText(why, why_size, "out of memory");
    }
    return 0;
}

int lumera_stop_trace(void) { return LMRService::StopTrace() ? 1 : 0; }

lumera_route_counts lumera_route_upload_counts(void) {
    return lumera_route_counts{LMRService::UpLoadPntCantidad(), LMRService::UpLoadPntNoMedidos(),
                               LMRService::UpLoadEspCantidad(), LMRService::UpLoadEspNoMedidos(),
                               LMRService::UpLoadFdoCantidad(), LMRService::UpLoadFdoNoMedidos()};
}

int32_t lumera_recorder_upload_count(void) { return LMRService::UpLoadFdrCount(); }
int32_t lumera_recorder_upload_error_count(void) { return LMRService::UpLoadFdrErrorCount(); }

lumera_result lumera_recorder_test(void) { return ToC(LMRService::FdrClearTest()); }
lumera_result lumera_recorder_erase(void) { return ToC(LMRService::FdrErase()); }

}  // extern "C"
