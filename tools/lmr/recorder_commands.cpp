// `lmr recorder-upload`, `lmr recorder-test` and `lmr recorder-erase`. With --sim the built-in
// simulator carries its built-in recorder.

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "console.h"
#include "exit_status.h"
#include "json_output.h"
#include "job_support.h"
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

// With --sim, the simulator gets its built-in recorder before the command looks at it.
bool ConnectWithRecorder(Session& session) {
    if (!session.Connect()) return false;
    if (Sim::Simulator* sim = session.simulator()) {
        Sim::LoadRecorderScenario(sim->memory(), Sim::RecorderScenario::BuiltIn);
    }
    return true;
}

// Follows one recorder upload on the job thread: progress, a line per item when verbose, the
// clock-off rule, and the cancel.
class UploadWatch {
public:
    UploadWatch(std::optional<DateTime> date, bool verbose, CancelToken& cancel)
        : date_(date), verbose_(verbose), cancel_(cancel), progress_("recorder upload") {}
    UploadWatch(const UploadWatch&) = delete;
    UploadWatch& operator=(const UploadWatch&) = delete;

    // The job's options, which call this watch.
    JobOptions Options() {
        JobOptions job;
        job.progress = [this](int32_t value) { progress_.Update(value); };
        job.item = [this](JobItem item, int32_t index, int32_t count) { OnItem(item, index, count); };
        job.clockOff = [this] { OnClockOff(); };
        job.cancel = &cancel_;
        job.replacementDate = date_ ? *date_ : now_;
        job.cancelling = [this] {
            if (InterruptCancels::Interrupted()) progress_.Note("cancelling the recorder upload");
        };
        return job;
    }
    void Finish() { progress_.Finish(); }
    // The local date that replaced the recorded dates, when the instrument clock was off.
    const std::optional<std::string>& ReplacedBy() const { return replacedBy_; }

private:
    void OnItem(JobItem item, int32_t n, int32_t count) {
        if (!verbose_) return;
        switch (item) {
        case JobItem::RecorderAnalysis:
            progress_.Note("analysis " + std::to_string(n) + " of " + std::to_string(count));
            break;
        case JobItem::RecorderTrend: progress_.Note("register recording: trends and vectors"); break;
        case JobItem::RecorderOdsTest:
            progress_.Note("ODS test " + std::to_string(n) + " (" + std::to_string(count) + " measurements)");
            break;
        default: break;
        }
    }
    void OnClockOff() {
        // Called on the job thread before the job takes the replacement date; the job call has
        // returned before ReplacedBy is read.
        if (date_) {
            replacedBy_ = date_->ToString();
            progress_.Note("the instrument clock is more than a day off: recorded dates replaced by --date " +
                           date_->ToString());
        } else if (!StorableDate(now_, DateUse::RecorderUpload)) {
            cancel_.Cancel();
            progress_.Note("the instrument clock is more than a day off, and the computer's clock, " + now_.ToString() +
                           ", is outside what the files hold (" + StorableRangeText(DateUse::RecorderUpload) +
                           "): cancelled; give --date");
        } else {
            replacedBy_ = now_.ToString();
            progress_.Note("the instrument clock is more than a day off: recorded dates replaced by the computer's "
                           "current time, " + now_.ToString() + " (give --date to choose)");
        }
    }

    std::optional<DateTime> date_;
    bool verbose_;
    CancelToken& cancel_;
    // The computer's time as the upload starts stands in when no --date was given.
    DateTime now_ = LocalNow();
    Progress progress_;
    std::optional<std::string> replacedBy_;
};

// Removes the manifest of an earlier upload into the folder, so that this one, until it writes
// its own, leaves the folder without any.
bool RemoveOldManifest(const std::string& folder) {
    std::string error;
    if (RemoveUploadManifest(folder, error)) return true;
    std::fprintf(stderr, "lmr: %s\n", DisplayText(error).c_str());
    return false;
}

// Writes the manifest of the upload that just ended, its files those the writers reported with
// the digests they computed as they wrote; false, with one line, when it cannot.
bool WriteManifest(const std::string& folder, UploadManifest& manifest, bool listed, const std::string& listError) {
    std::string error = listError;
    if (listed && WriteUploadManifest(folder, manifest, error)) return true;
    std::fprintf(stderr, "lmr: %s\n", DisplayText(error).c_str());
    return false;
}

// The upload's summary as JSON: the folder, the result, the counters and each file written.
JsonValue UploadJson(const std::string& folder, const std::vector<ManifestFile>& written, const UploadManifest& m,
                     bool manifestWritten) {
    JsonValue files = JsonValue::MakeArray();
    for (const ManifestFile& f : written) files.Push(JsonValue::MakeObject().Set("path", f.path).Set("size", f.size));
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
    const InstrumentStatus ident = session.instrument().Status();
    manifest.hardware = ident.hardwareName;
    manifest.hardwareVersion = ident.hardwareVersion;
    manifest.firmware = ident.firmwareName;
    manifest.firmwareVersion = ident.firmwareVersion;
    manifest.serialNumber = ident.serialNumber;
    manifest.started = UtcNow();
    UploadWatch watch(date, options.verbose, session.cancel());
    const std::string absolute = fs::absolute(folder).string();
    JobOutcome outcome;
    {
        const JobOptions job = watch.Options();
        const InterruptCancels interrupt(session.cancel());
        outcome = session.instrument().RecorderUpload(absolute, job);
    }
    watch.Finish();

    // The files the upload wrote, as the manifest lists them.
    for (const WrittenFileInfo& f : outcome.files) manifest.files.push_back(ManifestFile{f.path, f.size, f.sha256});
    std::string listError;
    const bool listed = ListWrittenFiles(absolute, manifest.files, listError);
    const std::vector<ManifestFile>& written = manifest.files;
    const int32_t count = outcome.filesAttempted;
    const int32_t failed = outcome.filesFailed;
    const Result result = outcome.result;
    manifest.finished = UtcNow();
    manifest.datesReplacedBy = watch.ReplacedBy();
    manifest.result = ResultWord(result);
    manifest.filesAttempted = count;
    manifest.filesFailed = failed;
    const bool manifestWritten = WriteManifest(folder, manifest, listed, listError);
    if (json) {
        PrintJson(UploadJson(folder, written, manifest, manifestWritten));
    } else {
        std::printf("files written in %s: %zu\n", DisplayText(folder).c_str(), written.size());
        if (options.verbose) {
            for (const ManifestFile& f : written) {
                std::printf("  %s  (%ju bytes)\n", DisplayText(f.path).c_str(), static_cast<uintmax_t>(f.size));
            }
        }
        std::printf("files attempted %d, failed %d\n", count, failed);
        std::printf("result: %s\n", ResultWord(result).c_str());
        if (manifestWritten) {
            std::printf("upload manifest: %s\n", DisplayText((fs::path(folder) / kManifestName).string()).c_str());
        }
    }
    return manifestWritten && result == Result::Ok && failed == 0 ? kExitOk : kExitNotOk;
}

// Exit status 0 when the recorder is empty, 1 when it is not, 4 when the test failed.
int Test(const Options& options, bool json) {
    Session session(options);
    if (!ConnectWithRecorder(session)) return kExitNoInstrument;
    const Result result = session.instrument().RecorderClearTest();
    if (result != Result::Ok && result != Result::RecorderEmpty) {
        std::fprintf(stderr, "lmr: the recorder test failed: %s\n", ResultWord(result).c_str());
        return kExitTestFailed;
    }
    const bool empty = result == Result::RecorderEmpty;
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
    const Result result = session.instrument().RecorderErase();
    if (result != Result::Ok) {
        std::fprintf(stderr, "lmr: the erase failed: %s\n", ResultWord(result).c_str());
        if (json) PrintJson(JsonValue::MakeObject().Set("erased", false).Set("result", ResultWord(result)));
        return kExitNotOk;
    }
    // The test after the erase: whether the recorder now reports itself empty (null when that
    // test failed).
    const Result after = session.instrument().RecorderClearTest();
    if (json) {
        const JsonValue empty = after == Result::RecorderEmpty ? JsonValue(true)
                                : after == Result::Ok          ? JsonValue(false)
                                                               : JsonValue();
        PrintJson(JsonValue::MakeObject().Set("erased", true).Set("result", "OK").Set("recorder_empty", empty));
        return kExitOk;
    }
    std::printf("recorder erased; instrument clock set to the computer's UTC time\n");
    if (after == Result::RecorderEmpty) std::printf("the recorder is empty\n");
    if (after == Result::Ok) std::printf("the recorder still reports contents\n");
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
