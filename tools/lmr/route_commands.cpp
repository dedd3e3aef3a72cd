// `lmr route-download`, `lmr route-upload`, `lmr sample-route` and `lmr route-roundtrip`.
// Ctrl-C during a job asks the service to cancel it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lumera/files/output_file.h"
#include "standard_output.h"
#include "commands.h"
#include "exit_status.h"
#include "json_output.h"
#include "lumera/files/display_text.h"
#include "job_support.h"
#include "lumera/files/route_file_reader.h"
#include "lumera/LMRService.h"
#include "progress.h"
#include "lumera/files/route_image.h"
#include "replacement_date.h"
#include "simulator.h"

namespace Corvane::Lumera::Tool {
namespace {

namespace fs = std::filesystem;
using Service::EResult;
using Service::LMRService;


// Waits for a job's finish event; the finish handler calls Done on the job thread.
class Finish {
public:
    void Done() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
    }
    // Waits, passing a Ctrl-C on to `cancel` once.
    template <class Cancel>
    void Wait(Cancel cancel) {
        std::unique_lock lock(mutex_);
        bool cancelled = false;
        while (!cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; })) {
            if (!cancelled && InterruptCancels::Interrupted()) {
                cancelled = true;
                cancel();
                std::fprintf(stderr, "\nlmr: cancelling...\n");
            }
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

int ExitFor(EResult result) { return result == EResult::OK ? kExitOk : kExitNotOk; }

// One route download on a connected session. Its result is printed, or with `json` set there as
// an object.
EResult Download(const std::string& file, JsonValue* json) {
    Progress progress("route download");
    Finish finish;
    const LMRService::ValueHandler onProgress(progress, [&](int32_t v) { progress.Update(v); });
    const LMRService::EventHandler onFinish(finish, [&] { finish.Done(); });
    LMRService::add_OnDLProgress(onProgress);
    LMRService::add_OnDLFinish(onFinish);
    const InterruptCancels interrupt;
    const std::string path = fs::absolute(file).string();
    const bool accepted = RequestJob([&] { return LMRService::DownLoadFromFile(path); });
    if (accepted) finish.Wait([] { LMRService::DownLoadCancel(); });
    LMRService::remove_OnDLProgress(onProgress);
    LMRService::remove_OnDLFinish(onFinish);
    progress.Finish();
    if (!accepted) {
        std::fprintf(stderr, "lmr: the service is busy with another job\n");
        return EResult::Busy;
    }
    const EResult result = LMRService::DownLoadResultado();
    if (json != nullptr) {
        *json = JsonValue::MakeObject().Set("file", file).Set("result", Service::ToString(result));
    } else {
        std::printf("route download of %s: %s\n", DisplayText(file).c_str(), Service::ToString(result).c_str());
    }
    return result;
}

// One route upload on a connected session. When the instrument clock is off, the dates it
// measured are replaced by `date`, or by the computer's current time. Its counts and result are
// printed, or with `json` set there as an object.
EResult Upload(const std::string& file, std::optional<DateTime> date, JsonValue* json) {
    Progress tables("route upload: tables");
    Progress values("route upload: values");
    Progress* current = &tables;
    Finish finish;
    std::optional<std::string> replacedBy;  // the date that replaced the measured ones
    auto clockOff = [&] {
        // On the job thread, before the job takes the replacement date.
        if (date) {
            LMRService::UpLoadSetFecha(*date);
            replacedBy = date->ToString();
            current->Note("the instrument clock is more than a day off: measured dates replaced by --date " +
                          date->ToString());
        } else {
            const DateTime now = LocalNow();
            if (!StorableDate(now, DateUse::RouteUpload)) {
                LMRService::UpLoadCancel();
                current->Note("the instrument clock is more than a day off, and the computer's clock, " + now.ToString() +
                              ", is outside what the file holds (" + StorableRangeText(DateUse::RouteUpload) +
                              "): cancelled; give --date");
                return;
            }
            LMRService::UpLoadSetFecha(now);
            replacedBy = now.ToString();
            current->Note("the instrument clock is more than a day off: measured dates replaced by the computer's "
                          "current time, " + now.ToString() + " (give --date to choose)");
        }
    };
    const LMRService::EventHandler onClockOff(finish, clockOff);
    const LMRService::ValueHandler onProgress(finish, [&](int32_t v) { current->Update(v); });
    const LMRService::EventHandler onTablesRead(finish, [&] {
        tables.Finish();
        current = &values;
    });
    const LMRService::IndexHandler onAnalysis(finish, [&](int32_t i, int32_t n) {
        if (i == 1) current->Note("values of " + std::to_string(n) + " measured analyses");
    });
    const LMRService::EventHandler onFinish(finish, [&] { finish.Done(); });
    LMRService::add_OnULFechayHoraError(onClockOff);
    LMRService::add_OnULProgress(onProgress);
    LMRService::add_OnULValoresFinish(onTablesRead);
    LMRService::add_OnULAnalisisInit(onAnalysis);
    LMRService::add_OnULFinish(onFinish);
    const InterruptCancels interrupt;
    const std::string path = fs::absolute(file).string();
    const bool accepted = RequestJob([&] { return LMRService::UpLoadInitToFile(path); });
    if (accepted) finish.Wait([] { LMRService::UpLoadCancel(); });
    LMRService::remove_OnULFechayHoraError(onClockOff);
    LMRService::remove_OnULProgress(onProgress);
    LMRService::remove_OnULValoresFinish(onTablesRead);
    LMRService::remove_OnULAnalisisInit(onAnalysis);
    LMRService::remove_OnULFinish(onFinish);
    current->Finish();
    if (!accepted) {
        std::fprintf(stderr, "lmr: the service is busy with another job\n");
        return EResult::Busy;
    }
    const EResult result = LMRService::UpLoadResultado();
    if (json != nullptr) {
        *json = JsonValue::MakeObject()
                    .Set("file", file)
                    .Set("result", Service::ToString(result))
                    .Set("points", LMRService::UpLoadPntCantidad())
                    .Set("points_not_measured", LMRService::UpLoadPntNoMedidos())
                    .Set("esp_analyses", LMRService::UpLoadEspCantidad())
                    .Set("esp_not_uploaded", LMRService::UpLoadEspNoMedidos())
                    .Set("fdo_analyses", LMRService::UpLoadFdoCantidad())
                    .Set("fdo_not_uploaded", LMRService::UpLoadFdoNoMedidos())
                    .Set("measured_dates_replaced_by", replacedBy ? JsonValue(*replacedBy) : JsonValue());
        return result;
    }
    std::printf("points          %d, not measured %d\n", LMRService::UpLoadPntCantidad(), LMRService::UpLoadPntNoMedidos());
    std::printf("Esp analyses    %d, not uploaded %d\n", LMRService::UpLoadEspCantidad(), LMRService::UpLoadEspNoMedidos());
    std::printf("Fdo analyses    %d, not uploaded %d\n", LMRService::UpLoadFdoCantidad(), LMRService::UpLoadFdoNoMedidos());
    std::printf("route upload to %s: %s\n", DisplayText(file).c_str(), Service::ToString(result).c_str());
    return result;
}

struct SampleSize {
    int machines = 2;
    int points = 3;    // per machine
    int analyses = 2;  // per point
};

// Writes the sample route; its line is printed, or with `json` set there as an object.
bool WriteSample(const std::string& file, const SampleSize& size, JsonValue* json = nullptr) {
    const RouteFileData route = SampleRoute(size.machines, size.points, size.analyses);
    const std::vector<uint8_t> bytes = RouteFileBytes(route);
    OutputFile out;
    if (!out.Create(file) || !out.Write(bytes.data(), bytes.size()) || !out.Close()) {
        std::fprintf(stderr, "lmr: %s\n", DisplayText(out.Error()).c_str());
        return false;
    }
    if (json != nullptr) {
        *json = JsonValue::MakeObject()
                    .Set("file", file)
                    .Set("machines", route.tables.machines.size())
                    .Set("points", route.tables.points.size())
                    .Set("analyses", route.analyses.size())
                    .Set("bytes", bytes.size());
        return true;
    }
    std::printf("sample route written to %s: 1 route, %zu machines, %zu points, %zu analyses (%zu bytes)\n",
                DisplayText(file).c_str(), route.tables.machines.size(), route.tables.points.size(), route.analyses.size(),
                bytes.size());
    return true;
}

int RunDownload(const Options& options, const std::string& file, bool json) {
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    JsonValue summary;
    const EResult result = Download(file, json ? &summary : nullptr);
    if (json && result != EResult::Busy) PrintJson(summary);
    return ExitFor(result);
}

int RunUpload(const Options& options, const std::string& file, const std::string& dateText, bool json) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RouteUpload, date)) return kExitUsage;
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    JsonValue summary;
    const EResult result = Upload(file, date, json ? &summary : nullptr);
    if (json && result != EResult::Busy) PrintJson(summary);
    return ExitFor(result);
}

// The whole round trip in one session (the built-in simulator keeps its memory only for the
// life of one process): a sample route written, sent, measured by the instrument, and brought
// back. With --clock-off (built-in simulator only) the instrument's clock is set a week back
// after the download, as a flat clock battery would leave it. With `json`, one object holds
// each step's summary (null for the steps not reached).
int RunRoundTrip(const Options& options, const std::string& folder, const std::string& dateText, bool clockOff,
                 bool json) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RouteUpload, date)) return kExitUsage;
    if (clockOff && !options.sim) {
        std::fprintf(stderr, "lmr: --clock-off works only with the built-in simulator (--sim)\n");
        return kExitUsage;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "lmr: %s is not a folder that can be written into\n", DisplayText(folder).c_str());
        return kExitUsage;
    }
    const std::string routeFile = (fs::path(folder) / "sample-route.lrf").string();
    const std::string uploadFile = (fs::path(folder) / "sample-route.lrm").string();
    JsonValue sample, download, upload, readBack;
    const auto finish = [&](int status) {
        if (json) {
            PrintJson(JsonValue::MakeObject()
                          .Set("folder", folder)
                          .Set("sample_route", std::move(sample))
                          .Set("route_download", std::move(download))
                          .Set("clock_set_back", clockOff)
                          .Set("route_upload", std::move(upload))
                          .Set("read_back", std::move(readBack)));
        }
        return status;
    };
    if (!WriteSample(routeFile, SampleSize{}, json ? &sample : nullptr)) return kExitNotOk;

    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    const EResult down = Download(routeFile, json ? &download : nullptr);
    if (down != EResult::OK) return finish(kExitNotOk);
    if (clockOff) {
        session.simulator()->SetClockOffset(-7 * 86'400);
        std::fprintf(stderr, "instrument clock set a week back\n");
    }
    const EResult up = Upload(uploadFile, date, json ? &upload : nullptr);
    if (up != EResult::OK) return finish(kExitNotOk);

    const auto read = ReadRouteUpload(uploadFile);
    if (!read) {
        std::fprintf(stderr, "lmr: the route upload file does not read back: %s\n",
                     DisplayText(read.error().Message()).c_str());
        return finish(kExitNotOk);
    }
    std::size_t valueCount = 0;
    for (const auto& a : read.value().analyses) valueCount += a.values.size();
    if (json) {
        readBack = JsonValue::MakeObject()
                       .Set("file", uploadFile)
                       .Set("points", read.value().tables.points.size())
                       .Set("analyses", read.value().analyses.size())
                       .Set("values", valueCount);
    } else {
        std::printf("%s reads back: %zu points, %zu analyses with %zu values in all\n", DisplayText(uploadFile).c_str(),
                    read.value().tables.points.size(), read.value().analyses.size(), valueCount);
    }
    return finish(kExitOk);
}

}  // namespace

void AddRouteCommands(CLI::App& app, const Options& options, int& exitCode) {
    auto file = std::make_shared<std::string>();
    auto date = std::make_shared<std::string>();
    const char* dateHelp =
        "When the instrument clock is more than a day off, stamp this local date and time "
        "(\"YYYY-MM-DD HH:MM:SS\") instead of the computer's current time";

    auto* download = app.add_subcommand("route-download", "Send a route file to the instrument (exit 0 only for OK)");
    download->add_option("FILE", *file, "Route file (\"ArchivoLRF\")")->required()->check(CLI::ExistingFile);
    auto json = std::make_shared<bool>(false);
    const char* jsonHelp = "Print the summary as one JSON object";
    download->add_flag("--json", *json, jsonHelp);
    download->callback([&options, &exitCode, file, json] { exitCode = RunDownload(options, *file, *json); });

    auto* upload = app.add_subcommand("route-upload",
                                      "Bring the instrument's route and measurements back into a route upload file "
                                      "(exit 0 only for OK)");
    upload->add_option("FILE", *file, "Route upload file to write (replaced if it exists)")->required();
    upload->add_option("--date", *date, dateHelp);
    upload->add_flag("--json", *json, jsonHelp);
    upload->callback([&options, &exitCode, file, date, json] { exitCode = RunUpload(options, *file, *date, *json); });

    auto size = std::make_shared<SampleSize>();
    auto* sample = app.add_subcommand("sample-route", "Write a small valid route file to try the round trip with");
    sample->add_option("FILE", *file, "Route file to write")->required();
    // At most 50,000 points and 600,000 analyses: every table still fits its instrument area.
    sample->add_option("--machines", size->machines, "Machines")->check(CLI::Range(1, 500))->capture_default_str();
    sample->add_option("--points", size->points, "Points per machine")->check(CLI::Range(1, 100))->capture_default_str();
    sample->add_option("--analyses", size->analyses, "Analyses per point")->check(CLI::Range(0, 12))->capture_default_str();
    sample->callback([&exitCode, file, size] { exitCode = WriteSample(*file, *size) ? 0 : 1; });

    auto clockOff = std::make_shared<bool>(false);
    auto* roundTrip = app.add_subcommand("route-roundtrip",
                                         "Write a sample route into DIR, send it, and upload it back, in one session "
                                         "(use with --sim)");
    roundTrip->add_option("DIR", *file, "Folder for sample-route.lrf and sample-route.lrm (created if missing)")->required();
    roundTrip->add_option("--date", *date, dateHelp);
    roundTrip->add_flag("--clock-off", *clockOff, "Set the simulator's clock a week back after the download");
    roundTrip->add_flag("--json", *json, "Print the summaries of its steps as one JSON object");
    roundTrip->callback([&options, &exitCode, file, date, clockOff, json] {
        exitCode = RunRoundTrip(options, *file, *date, *clockOff, *json);
    });
}

}  // namespace Corvane::Lumera::Tool
