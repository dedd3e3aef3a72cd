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

int ExitFor(EResult result) { return result == EResult::OK ? 0 : 1; }

// One route download on a connected session.
EResult Download(const std::string& file) {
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
    std::printf("route download of %s: %s\n", DisplayText(file).c_str(), Service::ToString(result).c_str());
    return result;
}

// One route upload on a connected session. When the instrument clock is off, the dates it
// measured are replaced by `date`, or by the computer's current time.
EResult Upload(const std::string& file, std::optional<DateTime> date) {
    Progress tables("route upload: tables");
    Progress values("route upload: values");
    Progress* current = &tables;
    Finish finish;
    auto clockOff = [&] {
        // On the job thread, before the job takes the replacement date.
        if (date) {
            LMRService::UpLoadSetFecha(*date);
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

bool WriteSample(const std::string& file, const SampleSize& size) {
    const RouteFileData route = SampleRoute(size.machines, size.points, size.analyses);
    const std::vector<uint8_t> bytes = RouteFileBytes(route);
    OutputFile out;
    if (!out.Create(file) || !out.Write(bytes.data(), bytes.size()) || !out.Close()) {
        std::fprintf(stderr, "lmr: %s\n", DisplayText(out.Error()).c_str());
        return false;
    }
    std::printf("sample route written to %s: 1 route, %zu machines, %zu points, %zu analyses (%zu bytes)\n",
                DisplayText(file).c_str(), route.tables.machines.size(), route.tables.points.size(), route.analyses.size(),
                bytes.size());
    return true;
}

int RunDownload(const Options& options, const std::string& file) {
    Session session(options);
    if (!session.Connect()) return 2;
    return ExitFor(Download(file));
}

int RunUpload(const Options& options, const std::string& file, const std::string& dateText) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RouteUpload, date)) return 2;
    Session session(options);
    if (!session.Connect()) return 2;
    return ExitFor(Upload(file, date));
}

// The whole round trip in one session (the built-in simulator keeps its memory only for the
// life of one process): a sample route written, sent, measured by the instrument, and brought
// back. With --clock-off (built-in simulator only) the instrument's clock is set a week back
// after the download, as a flat clock battery would leave it.
int RunRoundTrip(const Options& options, const std::string& folder, const std::string& dateText, bool clockOff) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RouteUpload, date)) return 2;
    if (clockOff && !options.sim) {
        std::fprintf(stderr, "lmr: --clock-off works only with the built-in simulator (--sim)\n");
        return 2;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "lmr: %s is not a folder that can be written into\n", DisplayText(folder).c_str());
        return 2;
    }
    const std::string routeFile = (fs::path(folder) / "sample-route.lrf").string();
    const std::string uploadFile = (fs::path(folder) / "sample-route.lrm").string();
    if (!WriteSample(routeFile, SampleSize{})) return 1;

    Session session(options);
    if (!session.Connect()) return 2;
    const EResult down = Download(routeFile);
    if (down != EResult::OK) return 1;
    if (clockOff) {
        session.simulator()->SetClockOffset(-7 * 86'400);
        std::printf("instrument clock set a week back\n");
    }
    const EResult up = Upload(uploadFile, date);
    if (up != EResult::OK) return 1;

    const auto read = ReadRouteUpload(uploadFile);
    if (!read) {
        std::fprintf(stderr, "lmr: the route upload file does not read back: %s\n",
                     DisplayText(read.error().Message()).c_str());
        return 1;
    }
    std::size_t valueCount = 0;
    for (const auto& a : read.value().analyses) valueCount += a.values.size();
    std::printf("%s reads back: %zu points, %zu analyses with %zu values in all\n", DisplayText(uploadFile).c_str(),
                read.value().tables.points.size(), read.value().analyses.size(), valueCount);
    return 0;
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
    download->callback([&options, &exitCode, file] { exitCode = RunDownload(options, *file); });

    auto* upload = app.add_subcommand("route-upload",
                                      "Bring the instrument's route and measurements back into a route upload file "
                                      "(exit 0 only for OK)");
    upload->add_option("FILE", *file, "Route upload file to write (replaced if it exists)")->required();
    upload->add_option("--date", *date, dateHelp);
    upload->callback([&options, &exitCode, file, date] { exitCode = RunUpload(options, *file, *date); });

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
    roundTrip->callback([&options, &exitCode, file, date, clockOff] {
        exitCode = RunRoundTrip(options, *file, *date, *clockOff);
    });
}

}  // namespace Corvane::Lumera::Tool
