// `lmr route-download`, `lmr route-upload`, `lmr sample-route` and `lmr route-roundtrip`.
// Ctrl-C during a job cancels it.

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "progress.h"
#include "lumera/files/route_image.h"
#include "replacement_date.h"
#include "simulator.h"

namespace Corvane::Lumera::Tool {
namespace {

namespace fs = std::filesystem;

int ExitFor(Result result) { return result == Result::Ok ? kExitOk : kExitNotOk; }

// One route download on a connected session. Its result is printed, or with `json` set there as
// an object.
Result Download(Session& session, const std::string& file, JsonValue* json) {
    Progress progress("route download");
    JobOptions job;
    job.progress = [&](int32_t v) { progress.Update(v); };
    job.cancel = &session.cancel();
    job.cancelling = [] { std::fprintf(stderr, "\nlmr: cancelling...\n"); };
    const InterruptCancels interrupt(session.cancel());
    const Result result = session.instrument().RouteDownload(fs::absolute(file).string(), job).result;
    progress.Finish();
    if (json != nullptr) {
        *json = JsonValue::MakeObject().Set("file", file).Set("result", ResultWord(result));
    } else {
        std::printf("route download of %s: %s\n", DisplayText(file).c_str(), ResultWord(result).c_str());
    }
    return result;
}

// One route upload on a connected session. When the instrument clock is off, the dates it
// measured are replaced by `date`, or by the computer's current time. Its counts and result are
// printed, or with `json` set there as an object.
Result Upload(Session& session, const std::string& file, std::optional<DateTime> date, JsonValue* json) {
    Progress tables("route upload: tables");
    Progress values("route upload: values");
    std::atomic<Progress*> current{&tables};
    std::optional<std::string> replacedBy;  // the date that replaced the measured ones
    // The computer's time as the job starts stands in when no --date was given.
    const DateTime now = LocalNow();
    JobOptions job;
    job.replacementDate = date ? *date : now;
    job.cancel = &session.cancel();
    job.clockOff = [&] {
        // On the job thread, before the job takes the replacement date.
        if (date) {
            replacedBy = date->ToString();
            current.load()->Note("the instrument clock is more than a day off: measured dates replaced by --date " +
                                 date->ToString());
        } else if (!StorableDate(now, DateUse::RouteUpload)) {
            session.cancel().Cancel();
            current.load()->Note("the instrument clock is more than a day off, and the computer's clock, " +
                                 now.ToString() + ", is outside what the file holds (" +
                                 StorableRangeText(DateUse::RouteUpload) + "): cancelled; give --date");
        } else {
            replacedBy = now.ToString();
            current.load()->Note("the instrument clock is more than a day off: measured dates replaced by the "
                                 "computer's current time, " + now.ToString() + " (give --date to choose)");
        }
    };
    job.progress = [&](int32_t v) { current.load()->Update(v); };
    job.item = [&](JobItem item, int32_t i, int32_t n) {
        if (item == JobItem::RouteValues) {
            tables.Finish();
            current.store(&values);
        } else if (item == JobItem::RouteAnalysis && i == 1) {
            current.load()->Note("values of " + std::to_string(n) + " measured analyses");
        }
    };
    job.cancelling = [] {
        if (InterruptCancels::Interrupted()) std::fprintf(stderr, "\nlmr: cancelling...\n");
    };
    const InterruptCancels interrupt(session.cancel());
    const JobOutcome outcome = session.instrument().RouteUpload(fs::absolute(file).string(), job);
    current.load()->Finish();
    const Result result = outcome.result;
    if (json != nullptr) {
        *json = JsonValue::MakeObject()
                    .Set("file", file)
                    .Set("result", ResultWord(result))
                    .Set("points", outcome.points)
                    .Set("points_not_measured", outcome.pointsNotMeasured)
                    .Set("esp_analyses", outcome.espAnalyses)
                    .Set("esp_not_uploaded", outcome.espNotMeasured)
                    .Set("fdo_analyses", outcome.fdoAnalyses)
                    .Set("fdo_not_uploaded", outcome.fdoNotMeasured)
                    .Set("measured_dates_replaced_by", replacedBy ? JsonValue(*replacedBy) : JsonValue());
        return result;
    }
    std::printf("points          %d, not measured %d\n", outcome.points, outcome.pointsNotMeasured);
    std::printf("Esp analyses    %d, not uploaded %d\n", outcome.espAnalyses, outcome.espNotMeasured);
    std::printf("Fdo analyses    %d, not uploaded %d\n", outcome.fdoAnalyses, outcome.fdoNotMeasured);
    std::printf("route upload to %s: %s\n", DisplayText(file).c_str(), ResultWord(result).c_str());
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
    const Result result = Download(session, file, json ? &summary : nullptr);
    if (json) PrintJson(summary);
    return ExitFor(result);
}

int RunUpload(const Options& options, const std::string& file, const std::string& dateText, bool json) {
    std::optional<DateTime> date;
    if (!ReadDateOption(dateText, DateUse::RouteUpload, date)) return kExitUsage;
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    JsonValue summary;
    const Result result = Upload(session, file, date, json ? &summary : nullptr);
    if (json) PrintJson(summary);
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
    const Result down = Download(session, routeFile, json ? &download : nullptr);
    if (down != Result::Ok) return finish(kExitNotOk);
    if (clockOff) {
        session.simulator()->SetClockOffset(-7 * 86'400);
        std::fprintf(stderr, "instrument clock set a week back\n");
    }
    const Result up = Upload(session, uploadFile, date, json ? &upload : nullptr);
    if (up != Result::Ok) return finish(kExitNotOk);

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
