// `lmr archive ...`: the plant archive, a SQLite file or a PostgreSQL server (a connection
// string "postgresql://..."), that every upload's measurements go into.
//
//   import DB PATH... [--force]   recorder upload folders and route upload files (.lrm)
//   points DB [--json]            every point with its machine and its count of measurements
//   trend DB POINT [--quantity Q] [--json|--csv]
//   limits DB POINT [--quantity Q] (--alert X --danger Y | --from-baseline) [--band LO:HI[hz|order]]
//                                 sets a limit; without levels lists the point's limits
//   baseline DB POINT MEASUREMENT makes that measurement (a number `trend` shows) the baseline
//   name DB POINT NAME            gives a point (a route point, say) a name
//   exceptions DB [--json]        the latest value per limit over alert, danger first
//   report DB -o page.html        the trends with their limits, latest spectra over baselines
//   backup DB COPY                a consistent copy of a file archive while it is in use
//
// Exit status 1 when anything fails or an import is refused; an upload imported already is no
// failure.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_report.h"
#include "lumera/files/output_file.h"
#include "commands.h"
#include "lumera/files/display_text.h"
#include "lumera/files/json_value.h"
#include "lumera/archive/archive.h"
#include "progress.h"

namespace Corvane::Lumera::Tool {

namespace {

struct ArchiveArgs {
    std::string db;
    std::vector<std::string> paths;
    bool force = false;
    std::string point;
    std::string quantity;
    bool json = false;
    bool csv = false;
    double alert = NAN;
    double danger = NAN;
    std::string band;
    bool fromBaseline = false;
    int64_t measurement = 0;
    std::string name;
    std::string output;
};

void Line(const std::string& text) { std::printf("%s\n", DisplayText(text).c_str()); }
void Error(const std::string& text) { std::fprintf(stderr, "lmr archive: %s\n", DisplayText(text).c_str()); }

std::string Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

int Import(const ArchiveArgs& a) {
    Archive archive(a.db);
    int status = 0;
    for (const std::string& path : a.paths) {
        Progress progress("import " + path, stderr);
        ImportOptions options;
        options.force = a.force;
        options.progress = [&](const ImportProgress& p) {
            progress.Update(static_cast<int32_t>(p.total ? 100 * p.done / p.total : 100));
        };
        ImportReport r;
        try {
            r = archive.Import(path, options);
        } catch (const ArchiveError& e) {
            progress.Finish();
            Error("cannot import " + path + ": " + e.what() + "; the archive is as it was");
            status = 1;
            continue;
        }
        progress.Finish();
        switch (r.outcome) {
            case ImportOutcome::Imported:
                Line("imported " + path + ": upload " + std::to_string(r.uploadId) + ", " + std::to_string(r.files) +
                     " files, " + std::to_string(r.measurements) + " measurements, " + std::to_string(r.newPoints) +
                     " new points" + (r.duplicates ? ", " + std::to_string(r.duplicates) + " already there" : "") +
                     (r.reason.empty() ? "" : " (" + r.reason + ")"));
                break;
            case ImportOutcome::AlreadyImported:
                Line("already imported " + path + ": nothing added; " + r.reason);
                break;
            case ImportOutcome::Refused:
                Error("refused " + path + ": " + r.reason);
                status = 1;
                break;
        }
    }
    return status;
}

int Points(const ArchiveArgs& a) {
    Archive archive(a.db);
    const auto points = archive.Points();
    if (a.json) {
        JsonValue list = JsonValue::MakeArray();
        for (const ArchivePoint& p : points) {
            JsonValue o = JsonValue::MakeObject();
            o.Set("name", p.name).Set("machine", p.machine).Set("number", p.number).Set("direction", p.direction);
            o.Set("route_key", p.routeKey.empty() ? JsonValue() : JsonValue(p.routeKey)).Set("measurements", p.measurements);
            list.Push(std::move(o));
        }
        std::printf("%s\n", list.Write().c_str());
        return 0;
    }
    for (const ArchivePoint& p : points) {
        Line(p.name + "  machine " + p.machine + (p.number ? "  point " + std::to_string(p.number) : "") +
             (p.direction.empty() ? "" : " " + p.direction) + "  " + std::to_string(p.measurements) + " measurements");
    }
    std::fprintf(stderr, "lmr archive: %zu points\n", points.size());
    return 0;
}

int Trend(const ArchiveArgs& a) {
    Archive archive(a.db);
    const auto trend = archive.Trend(a.point, a.quantity);
    if (a.json) {
        JsonValue list = JsonValue::MakeArray();
        for (const TrendSample& s : trend) {
            JsonValue o = JsonValue::MakeObject();
            o.Set("date", IsoUtc(s.date)).Set("value", s.value).Set("quantity", s.quantity).Set("measurement", s.measurementId);
            list.Push(std::move(o));
        }
        std::printf("%s\n", list.Write().c_str());
    } else if (a.csv) {
        std::printf("date,value,quantity,measurement\n");
        for (const TrendSample& s : trend) {
            std::printf("%s,%s,%s,%lld\n", IsoUtc(s.date).c_str(), Num(s.value).c_str(), s.quantity.c_str(),
                        static_cast<long long>(s.measurementId));
        }
    } else {
        for (const TrendSample& s : trend) {
            Line(IsoUtc(s.date) + "  " + Num(s.value) + "  " + s.quantity + "  measurement " +
                 std::to_string(s.measurementId));
        }
    }
    return 0;
}

// "LO:HI", "LO:HIhz", "LO:HIorder".
bool ParseBand(const std::string& text, ArchiveLimit& l) {
    std::string t = text;
    l.unit = BandUnit::Hz;
    for (const char* suffix : {"orders", "order", "hz", "Hz"}) {
        const std::string s(suffix);
        if (t.size() > s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0) {
            l.unit = s[0] == 'o' ? BandUnit::Order : BandUnit::Hz;
            t.resize(t.size() - s.size());
            break;
        }
    }
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return false;
    char* end = nullptr;
    const std::string lo = t.substr(0, colon), hi = t.substr(colon + 1);
    l.low = std::strtod(lo.c_str(), &end);
    if (lo.empty() || *end) return false;
    l.high = std::strtod(hi.c_str(), &end);
    return !hi.empty() && !*end && std::isfinite(l.low) && std::isfinite(l.high);
}

// The quantity a limit is for: as given, else the point's only one.
std::string LimitQuantity(Archive& archive, const ArchiveArgs& a) {
    if (!a.quantity.empty()) return a.quantity;
    std::set<std::string> quantities;
    for (const TrendSample& s : archive.Trend(a.point)) quantities.insert(s.quantity);
    if (quantities.size() == 1) return *quantities.begin();
    std::string list;
    for (const std::string& q : quantities) list += (list.empty() ? "" : ", ") + q;
    throw ArchiveError("the point \"" + a.point + "\" has " + (list.empty() ? "no trend" : "the quantities " + list) +
                       ": say which with --quantity");
}

std::string LimitText(const ArchiveLimit& l) {
    std::string band = "overall";
    if (l.unit != BandUnit::All) band = Num(l.low) + ":" + Num(l.high) + (l.unit == BandUnit::Hz ? "hz" : "order");
    return l.point + "  " + l.quantity + "  " + band + "  alert " + Num(l.alert) + "  danger " + Num(l.danger) +
           (l.fromBaseline ? "  from the baseline" : "");
}

int Limits(const ArchiveArgs& a) {
    Archive archive(a.db);
    const bool setting = a.fromBaseline || !std::isnan(a.alert) || !std::isnan(a.danger);
    if (!setting) {
        for (const ArchiveLimit& l : archive.Limits(a.point)) Line(LimitText(l));
        return 0;
    }
    ArchiveLimit l;
    l.point = a.point;
    if (!a.band.empty() && !ParseBand(a.band, l)) {
        Error("--band wants LO:HI, LO:HIhz or LO:HIorder, not " + a.band);
        return 1;
    }
    if (a.fromBaseline) {
        l = archive.SetLimitFromBaseline(a.point, a.quantity, l.unit, l.low, l.high);
    } else {
        if (std::isnan(a.alert) || std::isnan(a.danger)) {
            Error("a limit needs both --alert and --danger");
            return 1;
        }
        l.quantity = LimitQuantity(archive, a);
        l.alert = a.alert;
        l.danger = a.danger;
        l = archive.SetLimit(l);
    }
    Line("limit " + LimitText(l));
    return 0;
}

int Baseline(const ArchiveArgs& a) {
    Archive archive(a.db);
    archive.SetBaseline(a.point, a.measurement);
    Line("baseline of " + a.point + ": measurement " + std::to_string(a.measurement));
    return 0;
}

int Name(const ArchiveArgs& a) {
    Archive archive(a.db);
    archive.RenamePoint(a.point, a.name);
    Line("point " + a.point + " is now " + a.name);
    return 0;
}

int Exceptions(const ArchiveArgs& a) {
    Archive archive(a.db);
    const auto list = archive.Exceptions();
    if (a.json) {
        JsonValue out = JsonValue::MakeArray();
        for (const ArchiveException& e : list) {
            JsonValue o = JsonValue::MakeObject();
            o.Set("severity", SeverityName(e.severity)).Set("machine", e.machine).Set("point", e.limit.point);
            o.Set("quantity", e.limit.quantity).Set("band", e.limit.unit == BandUnit::All ? "overall"
                                                            : e.limit.unit == BandUnit::Hz ? "hz" : "order");
            o.Set("low", e.limit.low).Set("high", e.limit.high).Set("value", e.value);
            o.Set("alert", e.limit.alert).Set("danger", e.limit.danger).Set("date", IsoUtc(e.date));
            o.Set("measurement", e.measurementId);
            out.Push(std::move(o));
        }
        std::printf("%s\n", out.Write().c_str());
        return 0;
    }
    for (const ArchiveException& e : list) {
        Line(std::string(e.severity == Severity::Danger ? "DANGER" : "ALERT ") + "  " + e.machine + "  " +
             LimitText(e.limit) + "  value " + Num(e.value) + "  " + IsoUtc(e.date));
    }
    std::fprintf(stderr, "lmr archive: %zu over their limits\n", list.size());
    return 0;
}

int Report(const ArchiveArgs& a) {
    Archive archive(a.db);
    const ArchiveReport report = BuildArchiveReport(archive);
    std::string error;
    if (!WriteWholeFile(a.output, report.html, error)) {
        Error("cannot write " + a.output + ": " + error);
        return 1;
    }
    Line(a.output + ": " + std::to_string(report.points) + " points, " + std::to_string(report.plots) + " plots");
    return 0;
}

int Backup(const ArchiveArgs& a) {
    Archive archive(a.db);
    archive.Backup(a.output);
    Line("backup of " + archive.Location() + " written to " + a.output);
    return 0;
}

// Runs a subcommand; an ArchiveError is its message and status 1.
template <class Fn>
void Run(CLI::App* cmd, std::shared_ptr<ArchiveArgs> args, int& exitCode, Fn fn) {
    cmd->callback([args, &exitCode, fn] {
        try {
            exitCode = fn(*args);
        } catch (const ArchiveError& e) {
            Error(e.what());
            exitCode = 1;
        }
    });
}

}  // namespace

void AddArchiveCommands(CLI::App& app, int& exitCode) {
    auto* top = app.add_subcommand("archive", "The plant archive: uploads into one history of points, trends, "
                                               "limits and exceptions (DB: a file, or postgresql://...)");
    top->require_subcommand(1);
    const auto db = [](CLI::App* cmd, ArchiveArgs& a) {
        cmd->add_option("db", a.db, "The archive: a SQLite file (made when missing) or a postgresql:// connection string")
            ->required();
    };
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("import", "Import recorder upload folders and route upload files (.lrm)");
        db(cmd, *args);
        cmd->add_option("paths", args->paths, "Upload folders and .lrm files")->required();
        cmd->add_flag("--force", args->force, "Import an incomplete upload: the files that read");
        Run(cmd, args, exitCode, Import);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("points", "List the points");
        db(cmd, *args);
        cmd->add_flag("--json", args->json, "As a JSON array");
        Run(cmd, args, exitCode, Points);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("trend", "A point's trend: date, value, quantity, measurement");
        db(cmd, *args);
        cmd->add_option("point", args->point, "The point: M03/P12V, or a route point's name or key")->required();
        cmd->add_option("--quantity", args->quantity, "Only this quantity (VEL, ACL, ...; RAW for route points)");
        auto* json = cmd->add_flag("--json", args->json, "As a JSON array");
        cmd->add_flag("--csv", args->csv, "As CSV")->excludes(json);
        Run(cmd, args, exitCode, Trend);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("limits", "Set a point's alert and danger limit, or list its limits");
        db(cmd, *args);
        cmd->add_option("point", args->point, "The point")->required();
        cmd->add_option("--quantity", args->quantity, "The quantity (default: the point's only one)");
        cmd->add_option("--alert", args->alert, "The alert level");
        cmd->add_option("--danger", args->danger, "The danger level (at or above alert)");
        cmd->add_option("--band", args->band, "On a band: LO:HI in Hz (LO:HIhz), or LO:HIorder in orders of the speed");
        cmd->add_flag("--from-baseline", args->fromBaseline,
                      "Levels from the baseline: alert 2.5 and danger 5 times its value on the band");
        Run(cmd, args, exitCode, Limits);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("baseline", "Make a measurement the point's baseline");
        db(cmd, *args);
        cmd->add_option("point", args->point, "The point")->required();
        cmd->add_option("measurement", args->measurement, "The measurement's number (as trend shows it)")->required();
        Run(cmd, args, exitCode, Baseline);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("name", "Give a point (a route point, say) a name");
        db(cmd, *args);
        cmd->add_option("point", args->point, "The point: its name or route key")->required();
        cmd->add_option("name", args->name, "Its new name")->required();
        Run(cmd, args, exitCode, Name);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("exceptions", "The latest value per limit over alert, danger first");
        db(cmd, *args);
        cmd->add_flag("--json", args->json, "As a JSON array");
        Run(cmd, args, exitCode, Exceptions);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("report", "One HTML page: trends with limits, latest spectra over baselines");
        db(cmd, *args);
        cmd->add_option("-o,--output", args->output, "The page to write")->required();
        Run(cmd, args, exitCode, Report);
    }
    {
        auto args = std::make_shared<ArchiveArgs>();
        auto* cmd = top->add_subcommand("backup", "A consistent copy of a file archive, also while it is in use");
        db(cmd, *args);
        cmd->add_option("copy", args->output, "The new file (it must not exist)")->required();
        Run(cmd, args, exitCode, Backup);
    }
}

}  // namespace Corvane::Lumera::Tool
