// `lmr recorder-upload`, `lmr recorder-test` and `lmr recorder-erase`. With --sim the built-in
// simulator carries its built-in recorder.

#include <cerrno>
#include <cstring>

#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "json_output.h"
#include "job_support.h"
#include "lumera/LMRService.h"
#include "lumera/files/display_text.h"
#include "lumera/files/upload_manifest.h"
#include "progress.h"
#include "recorder_scenarios.h"
#include "replacement_date.h"
#include "simulator.h"
#include "standard_output.h"

namespace Corvane::Lumera::Tool {
namespace {

namespace fs = std::filesystem;
using Service::EResult;
using Service::LMRService;


// With --sim, the simulator gets its built-in recorder before the command looks at it.
bool ConnectWithRecorder(Session& session) {
    if (!session.Connect()) return false;
    if (Sim::Simulator* sim = session.simulator()) {
        Sim::LoadRecorderScenario(sim->memory(), Sim::RecorderScenario::BuiltIn);
    }
    return true;
}

// Every regular file under a folder with its last write time (links left out).
std::map<fs::path, fs::file_time_type> Snapshot(const fs::path& folder) {
    std::map<fs::path, fs::file_time_type> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // A link is never taken for a file of the upload, which writes none.
        if (fs::is_regular_file(it->symlink_status(ec))) files[it->path()] = it->last_write_time(ec);
    }
    return files;
}

// Follows one recorder upload on the job thread: progress, a line per item when verbose, the
// clock-off rule, and the finish.
class UploadWatch {
public:
    UploadWatch(std::optional<DateTime> date, bool verbose)
        : date_(date), verbose_(verbose), progress_("recorder upload") {
        LMRService::add_OnULFdrProgress(LMRService::ValueHandler(this, &UploadWatch::OnProgress));
        LMRService::add_OnULFdrAnalisisInit(LMRService::IndexHandler(this, &UploadWatch::OnAnalysis));
        LMRService::add_OnULFdrTendenciasInit(LMRService::EventHandler(this, &UploadWatch::OnTrends));
        LMRService::add_OnULFdrOdsInit(LMRService::IndexHandler(this, &UploadWatch::OnOds));
        LMRService::add_OnULFdrFechayHoraError(LMRService::EventHandler(this, &UploadWatch::OnClockOff));
        LMRService::add_OnULFdrFinish(LMRService::EventHandler(this, &UploadWatch::OnFinish));
    }
    ~UploadWatch() {
        LMRService::remove_OnULFdrProgress(LMRService::ValueHandler(this, &UploadWatch::OnProgress));
        LMRService::remove_OnULFdrAnalisisInit(LMRService::IndexHandler(this, &UploadWatch::OnAnalysis));
        LMRService::remove_OnULFdrTendenciasInit(LMRService::EventHandler(this, &UploadWatch::OnTrends));
        LMRService::remove_OnULFdrOdsInit(LMRService::IndexHandler(this, &UploadWatch::OnOds));
        LMRService::remove_OnULFdrFechayHoraError(LMRService::EventHandler(this, &UploadWatch::OnClockOff));
        LMRService::remove_OnULFdrFinish(LMRService::EventHandler(this, &UploadWatch::OnFinish));
    }
    UploadWatch(const UploadWatch&) = delete;
    UploadWatch& operator=(const UploadWatch&) = delete;

    void WaitFinished() {
        const InterruptCancels interrupt;
        std::unique_lock lock(mutex_);
        bool cancelled = false;
        while (!finished_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return finished_; })) {
            if (InterruptCancels::Interrupted() && !cancelled) {
                cancelled = true;
                LMRService::UpLoadFdrCancel();
                lock.unlock();
                progress_.Note("cancelling the recorder upload");
                lock.lock();
            }
        }
        progress_.Finish();
    }
    // The local date that replaced the recorded dates, when the instrument clock was off.
    std::optional<std::string> ReplacedBy() {
        std::lock_guard lock(mutex_);
        return replacedBy_;
    }

private:
    void OnProgress(int32_t value) { progress_.Update(value); }
    void OnAnalysis(int32_t n, int32_t count) {
        if (verbose_) progress_.Note("analysis " + std::to_string(n) + " of " + std::to_string(count));
    }
    void OnTrends() {
        if (verbose_) progress_.Note("register recording: trends and vectors");
    }
    void OnOds(int32_t n, int32_t measurements) {
        if (verbose_)
            progress_.Note("ODS test " + std::to_string(n) + " (" + std::to_string(measurements) + " measurements)");
    }
    void SetReplacedBy(std::string date) {
        std::lock_guard lock(mutex_);
        replacedBy_ = std::move(date);
    }
    void OnClockOff() {
        // Called on the job thread before the job reads the replacement date.
        if (date_) {
            SetReplacedBy(date_->ToString());
            LMRService::UpLoadFdrSetFecha(*date_);
            progress_.Note("the instrument clock is more than a day off: recorded dates replaced by --date " +
                           date_->ToString());
        } else {
            const DateTime now = LocalNow();
            if (!StorableDate(now, DateUse::RecorderUpload)) {
                LMRService::UpLoadFdrCancel();
                progress_.Note("the instrument clock is more than a day off, and the computer's clock, " + now.ToString() +
                               ", is outside what the files hold (" + StorableRangeText(DateUse::RecorderUpload) +
                               "): cancelled; give --date");
                return;
            }
            SetReplacedBy(now.ToString());
            LMRService::UpLoadFdrSetFecha(now);
            progress_.Note("the instrument clock is more than a day off: recorded dates replaced by the computer's "
                           "current time, " + now.ToString() + " (give --date to choose)");
        }
    }
    void OnFinish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finished_cv_.notify_all();
    }

    std::optional<DateTime> date_;
    bool verbose_;
    Progress progress_;
    std::mutex mutex_;
    std::condition_variable finished_cv_;
    bool finished_ = false;
    std::optional<std::string> replacedBy_;
};

// Removes the manifest of an earlier upload into the folder, so that this one, until it writes
// its own, leaves the folder without any.
bool RemoveOldManifest(const std::string& folder) {
    const std::string path = (fs::path(folder) / kManifestName).string();
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    std::fprintf(stderr, "lmr: cannot remove the older %s: %s\n", DisplayText(path).c_str(), std::strerror(errno));
    return false;
}

// Writes the manifest of the upload that just ended; false, with one line, when it cannot.
bool WriteManifest(const std::string& folder, UploadManifest& manifest, const std::vector<std::string>& written) {
    std::string error;
    if (WriteUploadManifest(folder, manifest, written, error)) return true;
    std::fprintf(stderr, "lmr: %s\n", DisplayText(error).c_str());
    return false;
}

// The upload's summary as JSON: the folder, the result, the counters and each file written.
JsonValue UploadJson(const std::string& folder, const std::vector<std::string>& written, const UploadManifest& m,
                     bool manifestWritten) {
    JsonValue files = JsonValue::MakeArray();
    for (const auto& name : written) {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(folder) / name, ec);
        files.Push(JsonValue::MakeObject().Set("path", name).Set("size", ec ? JsonValue() : JsonValue(size)));
    }
    JsonValue summary = JsonValue::MakeObject();
    summary.Set("folder", folder)
        .Set("result", m.result)
        .Set("files_attempted", m.filesAttempted)
        .Set("files_failed", m.filesFailed)
        .Set("recorded_dates_replaced_by", m.datesReplacedBy ? JsonValue(*m.datesReplacedBy) : JsonValue())
        .Set("manifest", manifestWritten ? JsonValue((fs::path(folder) / kManifestName).string()) : JsonValue())
        .Set("files_written", std::move(files));
    return summary;
}

int Upload(const Options& options, const std::string& folder, const std::string& dateText, bool json) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RecorderUpload, date)) return 2;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "lmr: %s is not a folder that can be written into\n", DisplayText(folder).c_str());
        return 2;
    }
    Session session(options);
    if (!ConnectWithRecorder(session)) return kExitNoInstrument;
    if (!RemoveOldManifest(folder)) return kExitNotOk;

    UploadManifest manifest;
    const auto ident = LMRService::Ident();
    manifest.hardware = ident->HardwareName();
    manifest.hardwareVersion = ident->HardwareVersion();
    manifest.firmware = ident->FirmwareName();
    manifest.firmwareVersion = ident->FirmwareVersion();
    manifest.serialNumber = ident->SerialNumber();
    manifest.started = UtcNow();
    const auto before = Snapshot(folder);
    UploadWatch watch(date, options.verbose);
    if (!LMRService::UpLoadFdrInit(fs::absolute(folder).string())) {
        std::fprintf(stderr, "lmr: the service is busy with another job\n");
        return 1;
    }
    watch.WaitFinished();

    // The files the upload wrote: new ones and those it replaced.
    std::vector<std::string> written;
    for (const auto& [path, time] : Snapshot(folder)) {
        const auto old = before.find(path);
        if (old == before.end() || old->second != time) written.push_back(fs::relative(path, folder).generic_string());
    }
    const int32_t count = LMRService::UpLoadFdrCount();
    const int32_t failed = LMRService::UpLoadFdrErrorCount();
    const EResult result = LMRService::UpLoadFdrResultado();
    manifest.finished = UtcNow();
    manifest.datesReplacedBy = watch.ReplacedBy();
    manifest.result = Service::ToString(result);
    manifest.filesAttempted = count;
    manifest.filesFailed = failed;
    const bool manifestWritten = WriteManifest(folder, manifest, written);
    if (json) {
        PrintJson(UploadJson(folder, written, manifest, manifestWritten));
    } else {
        std::printf("files written in %s: %zu\n", DisplayText(folder).c_str(), written.size());
        if (options.verbose) {
            for (const auto& name : written) {
                std::printf("  %s  (%ju bytes)\n", DisplayText(name).c_str(),
                            static_cast<uintmax_t>(fs::file_size(fs::path(folder) / name, ec)));
            }
        }
        std::printf("files attempted %d, failed %d\n", count, failed);
        std::printf("result: %s\n", Service::ToString(result).c_str());
        if (manifestWritten) {
            std::printf("upload manifest: %s\n", DisplayText((fs::path(folder) / kManifestName).string()).c_str());
        }
    }
    return manifestWritten && result == EResult::OK && failed == 0 ? kExitOk : kExitNotOk;
}

// Exit status 0 when the recorder is empty, 1 when it is not, 4 when the test failed.
int Test(const Options& options, bool json) {
    Session session(options);
    if (!ConnectWithRecorder(session)) return kExitNoInstrument;
    const EResult result = LMRService::FdrClearTest();
    if (result != EResult::OK && result != EResult::FdrEmpty) {
        std::fprintf(stderr, "lmr: the recorder test failed: %s\n", Service::ToString(result).c_str());
        return kExitTestFailed;
    }
    const bool empty = result == EResult::FdrEmpty;
    if (json) {
        PrintJson(JsonValue::MakeObject().Set("empty", empty));
    } else {
        std::printf(empty ? "the recorder is empty\n" : "the recorder is not empty\n");
    }
    return empty ? kExitOk : kExitNotOk;
}

// Asks on the terminal (the question on the standard error, which leaves the standard output to
// the result); true only for "y" or "yes".
bool Confirmed() {
    FlushStandardOutput();
    std::fprintf(stderr, "Erase everything the instrument's recorder holds? This cannot be undone. [y/N] ");
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

int Erase(const Options& options, bool yes, bool json) {
    if (!yes && !IsTerminal(stdin)) {
        std::fprintf(stderr, "lmr: recorder-erase asks for confirmation on a terminal; give --yes to erase without asking\n");
        return kExitUsage;
    }
    Session session(options);
    if (!ConnectWithRecorder(session)) return kExitNoInstrument;
    if (!yes && !Confirmed()) {
        std::fprintf(stderr, "lmr: nothing erased\n");
        if (json) PrintJson(JsonValue::MakeObject().Set("erased", false).Set("recorder_empty", JsonValue()));
        return kExitNotOk;
    }
    const EResult result = LMRService::FdrErase();
    if (result != EResult::OK) {
        std::fprintf(stderr, "lmr: the erase failed: %s\n", Service::ToString(result).c_str());
        if (json) PrintJson(JsonValue::MakeObject().Set("erased", false).Set("result", Service::ToString(result)));
        return kExitNotOk;
    }
    // The test after the erase: whether the recorder now reports itself empty (null when that
    // test failed).
    const EResult after = LMRService::FdrClearTest();
    if (json) {
        const JsonValue empty = after == EResult::FdrEmpty ? JsonValue(true)
                                : after == EResult::OK     ? JsonValue(false)
                                                           : JsonValue();
        PrintJson(JsonValue::MakeObject().Set("erased", true).Set("result", "OK").Set("recorder_empty", empty));
        return kExitOk;
    }
    std::printf("recorder erased; instrument clock set to the computer's UTC time\n");
    if (after == EResult::FdrEmpty) std::printf("the recorder is empty\n");
    if (after == EResult::OK) std::printf("the recorder still reports contents\n");
    return kExitOk;
}

}  // namespace

void AddRecorderCommands(CLI::App& app, const Options& options, int& exitCode) {
    auto* upload = app.add_subcommand(
        "recorder-upload",
        "Upload the instrument's recorder into a folder of DSF and ODM files (exit 0 only when every file was written)");
    auto folder = std::make_shared<std::string>();
    auto date = std::make_shared<std::string>();
    upload->add_option("DIR", *folder, "Folder that receives the files (created if missing)")->required();
    upload->add_option("--date", *date,
                       "When the instrument clock is more than a day off, stamp this local date and time "
                       "(\"YYYY-MM-DD HH:MM:SS\") instead of the computer's current time");
    auto uploadJson = std::make_shared<bool>(false);
    upload->add_flag("--json", *uploadJson,
                     "Print the summary as one JSON object: result, counters and every file written with its size");
    upload->callback([&options, &exitCode, folder, date, uploadJson] {
        exitCode = Upload(options, *folder, *date, *uploadJson);
    });

    auto* test = app.add_subcommand(
        "recorder-test", "Tell whether the instrument's recorder is empty (exit 0 when empty, 1 when not)");
    auto testJson = std::make_shared<bool>(false);
    test->add_flag("--json", *testJson, "Print {\"empty\": true} or {\"empty\": false}");
    test->callback([&options, &exitCode, testJson] { exitCode = Test(options, *testJson); });

    auto* erase = app.add_subcommand("recorder-erase", "Erase the instrument's recorder and set its clock");
    auto yes = std::make_shared<bool>(false);
    erase->add_flag("--yes", *yes, "Erase without asking (needed when standard input is not a terminal)");
    auto eraseJson = std::make_shared<bool>(false);
    erase->add_flag("--json", *eraseJson, "Print the outcome as one JSON object");
    erase->callback([&options, &exitCode, yes, eraseJson] { exitCode = Erase(options, *yes, *eraseJson); });
}

}  // namespace Corvane::Lumera::Tool
