// Importing a recorder upload folder or a route upload file: everything is read and checked
// first, then written in one transaction, so that an upload enters whole or not at all.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "archive_store.h"
#include "file_digest.h"
#include "lumera/archive/archive.h"
#include "lumera/files/any_file_reader.h"
#include "lumera/files/upload_manifest.h"
#include "upload_measurements.h"

namespace Corvane::Lumera {

using ArchiveDb::Param;
using ArchiveDb::Row;
using namespace ArchiveDetail;
using namespace ArchiveImport;

namespace {

namespace fs = std::filesystem;

// One file of the upload, read and parsed.
struct ReadFile {
    std::string path;  // in the upload, '/' between names
    std::string sha256;
    std::vector<PendingMeasurement> measurements;
};

struct UploadPlan {
    std::string kind;  // "recorder" or "route"
    std::string contentKey;
    std::string instrument, started, finished;
    std::vector<std::string> problems;  // what makes it incomplete or damaged
    std::vector<ReadFile> files;
    int64_t filesRead = 0;
};

class Refusal {
public:
    explicit Refusal(std::string why) : reason(std::move(why)) {}
    std::string reason;
};

std::string Relative(const fs::path& file, const fs::path& root) {
    return file.lexically_relative(root).generic_string();
}

// Reads the DSF files of a recorder upload folder, checked against its manifest.
UploadPlan PlanRecorder(const std::string& folder) {
    UploadPlan plan;
    plan.kind = "recorder";
    const fs::path root(folder);
    const FileBytes manifestFile = ReadWholeFile((root / kManifestName).string(), 64u << 20);
    std::optional<UploadManifest> manifest;
    std::vector<std::string> paths;
    if (!manifestFile.error.empty()) {
        plan.problems.push_back(std::string("incomplete upload: no upload manifest (") + kManifestName + ": " +
                                manifestFile.error + "): the upload did not finish, or the folder is no upload");
    } else {
        std::string error;
        manifest = ParseManifest(std::string(manifestFile.bytes.begin(), manifestFile.bytes.end()), error);
        if (!manifest) {
            plan.problems.push_back("incomplete upload: the upload manifest does not read: " + error);
        } else {
            plan.contentKey = "recorder:" + manifestFile.sha256;
            plan.instrument = manifest->hardware + " " + manifest->firmware + " serial " +
                              std::to_string(manifest->serialNumber);
            plan.started = manifest->started;
            plan.finished = manifest->finished;
            if (!manifest->Whole()) {
                plan.problems.push_back("incomplete upload: it ended with " + manifest->result + ", " +
                                        std::to_string(manifest->filesFailed) + " of " +
                                        std::to_string(manifest->filesAttempted) + " files failed");
            }
            for (const ManifestFile& e : manifest->files) paths.push_back(e.path);
        }
    }
    if (!manifest) {
        // Without a manifest (forced): every file of the folder tree.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError)) paths.push_back(Relative(it->path(), root));
        }
        if (ec) plan.problems.push_back("cannot read the folder: " + ec.message());
    }
    std::sort(paths.begin(), paths.end());
    std::map<std::string, const ManifestFile*> listed;
    if (manifest) {
        for (const ManifestFile& e : manifest->files) listed[e.path] = &e;
    }
    std::string forcedKey;
    for (const std::string& rel : paths) {
        const std::string full = (root / rel).string();
        const FileBytes file = ReadWholeFile(full);
        if (!file.error.empty()) {
            plan.problems.push_back((manifest ? "incomplete upload: " : "") + rel + ": " + file.error);
            continue;
        }
        if (manifest) {
            const ManifestFile& e = *listed.at(rel);
            if (file.bytes.size() != e.size || file.sha256 != e.sha256) {
                plan.problems.push_back("incomplete upload: " + rel + ": " + std::to_string(file.bytes.size()) +
                                        " bytes and a SHA-256 other than the upload manifest's (" +
                                        std::to_string(e.size) + " bytes)");
                continue;
            }
        }
        const FileKind kind = DetectFileKind(rel, file.bytes.data(), file.bytes.size());
        if (kind != FileKind::Dsf) continue;  // ODM tests and anything else are not archived
        const auto dsf = ParseDsf(file.bytes.data(), file.bytes.size());
        if (!dsf) {
            ReadError error = dsf.error();
            error.file = rel;
            plan.problems.push_back("damaged file: " + error.Message());
            continue;
        }
        ++plan.filesRead;
        forcedKey += rel + '\0' + file.sha256 + '\0';
        plan.files.push_back({rel, file.sha256, DsfMeasurements(dsf.value(), rel)});
    }
    if (plan.contentKey.empty()) plan.contentKey = "recorder-files:" + Sha256Hex(forcedKey.data(), forcedKey.size());
    return plan;
}

UploadPlan PlanRoute(const std::string& path, const FileBytes& file) {
    UploadPlan plan;
    plan.kind = "route";
    plan.contentKey = "route:" + file.sha256;
    const auto route = ParseRouteUpload(file.bytes.data(), file.bytes.size());
    if (!route) {
        ReadError error = route.error();
        error.file = path;
        throw Refusal("damaged file: " + error.Message());
    }
    plan.filesRead = 1;
    plan.files.push_back({fs::path(path).filename().string(), file.sha256, RouteMeasurements(route.value())});
    return plan;
}

UploadPlan Plan(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) return PlanRecorder(path);
    if (!fs::exists(status)) throw Refusal("no such file or folder");
    const FileBytes file = ReadWholeFile(path);
    if (!file.error.empty()) throw Refusal("cannot read it: " + file.error);
    const FileKind kind = DetectFileKind(fs::path(path).filename().string(), file.bytes.data(), file.bytes.size());
    if (kind == FileKind::RouteUpload) return PlanRoute(path, file);
    if (kind == FileKind::Dsf || kind == FileKind::Odm) {
        throw Refusal("not an upload: a single " + std::string(FileKindName(kind)) +
                      "; import the recorder upload folder it belongs to");
    }
    throw Refusal(std::string("not an upload: a ") + FileKindName(kind) +
                  ", not a recorder upload folder or a route upload file (.lrm)");
}

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The point's id, made when it is new.
int64_t EnsurePoint(ArchiveDb::Database& db, const PointRef& p, std::map<std::string, int64_t>& cache,
                    int64_t& newPoints) {
    const std::string key = p.routeKey.empty() ? "name:" + p.name : "key:" + p.routeKey;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const auto find = [&] {
        return p.routeKey.empty() ? db.Query("SELECT id FROM point WHERE name = ?1 AND route_key IS NULL", {p.name})
                                  : db.Query("SELECT id FROM point WHERE route_key = ?1", {p.routeKey});
    };
    auto rows = find();
    if (rows.empty()) {
        db.Query("INSERT INTO machine (name) VALUES (?1) ON CONFLICT (name) DO NOTHING", {p.machine});
        const int64_t machine = db.Query("SELECT id FROM machine WHERE name = ?1", {p.machine}).at(0).Int(0);
        // A name some other point took (a route point renamed so): this one gets its key's name.
        std::string name = p.name;
        if (!db.Query("SELECT 1 FROM point WHERE name = ?1", {name}).empty()) {
            if (p.routeKey.empty()) {
                throw ArchiveError(db.Location() + ": a route point was named \"" + name +
                                   "\", the name of a point of this upload: rename it first");
            }
            name = "route/" + p.routeKey;
        }
        Param routeKey = ArchiveDb::Null{};
        if (!p.routeKey.empty()) routeKey = p.routeKey;
        rows = db.Query(
            "INSERT INTO point (machine_id, name, number, direction, route_key) VALUES (?1, ?2, ?3, ?4, ?5) "
            "ON CONFLICT DO NOTHING RETURNING id",
            {machine, name, int64_t{p.number}, p.direction, routeKey});
        if (!rows.empty()) ++newPoints;
        if (rows.empty()) rows = find();  // another importer made it meanwhile
    }
    const int64_t id = rows.at(0).Int(0);
    cache[key] = id;
    return id;
}

ImportReport Write(ArchiveDb::Database& db, const std::string& source, const UploadPlan& plan,
                   const ImportOptions& options) {
    ImportReport report;
    report.path = source;
    report.files = plan.filesRead;
    std::string forced;
    if (!plan.problems.empty()) {
        forced = "forced: " + plan.problems.front();
        if (plan.problems.size() > 1) forced += " (and " + std::to_string(plan.problems.size() - 1) + " more)";
    }
    report.reason = forced;
    ArchiveDb::InTransaction(db, [&] {
        const auto inserted = db.Query(
            "INSERT INTO upload (kind, content_key, source, imported_at, instrument, started, finished, "
            "forced_reason, files, measurements) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0) "
            "ON CONFLICT (content_key) DO NOTHING RETURNING id",
            {plan.kind, plan.contentKey, source, Now(), plan.instrument, plan.started, plan.finished, forced,
             plan.filesRead});
        if (inserted.empty()) {
            const auto before =
                db.Query("SELECT id, source, measurements FROM upload WHERE content_key = ?1", {plan.contentKey});
            report.outcome = ImportOutcome::AlreadyImported;
            if (!before.empty()) {
                report.uploadId = before[0].Int(0);
                report.reason = "imported already as upload " + std::to_string(report.uploadId) + " (from " +
                                before[0].Text(1) + ", " + std::to_string(before[0].Int(2)) + " measurements)";
            }
            return;
        }
        report.uploadId = inserted[0].Int(0);
        std::map<std::string, int64_t> points;
        ImportProgress progress;
        progress.total = static_cast<int64_t>(plan.files.size());
        for (const ReadFile& f : plan.files) {
            for (const PendingMeasurement& m : f.measurements) {
                const int64_t point = EnsurePoint(db, m.point, points, report.newPoints);
                Param values = ArchiveDb::Null{}, raw = ArchiveDb::Null{}, floatValue = ArchiveDb::Null{},
                      overall = ArchiveDb::Null{};
                if (!m.raw.empty() || m.kind[0] == 'R') raw = m.raw;
                else values = m.values;
                if (m.hasFloatValue) floatValue = m.floatValue;
                if (m.hasOverall) overall = m.overall;
                const auto rows = db.Query(
                    "INSERT INTO measurement (point_id, upload_id, kind, quantity, measured_at, speed, axis, part, "
                    "value_count, float_values, raw_values, float_value, overall, file_sha256, file_path) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
                    "ON CONFLICT DO NOTHING RETURNING id",
                    {point, report.uploadId, m.kind, m.quantity, m.date, m.speed, m.axis, int64_t{m.part},
                     static_cast<int64_t>(m.raw.empty() ? m.values.size() : m.raw.size()), values, raw, floatValue,
                     overall, f.sha256, f.path});
                if (rows.empty()) ++report.duplicates;
                else ++report.measurements;
            }
            ++progress.done;
            progress.file = f.path;
            if (options.progress) options.progress(progress);
        }
        db.Query("UPDATE upload SET measurements = ?1 WHERE id = ?2", {report.measurements, report.uploadId});
        report.outcome = ImportOutcome::Imported;
    });
    if (report.outcome == ImportOutcome::Imported && report.measurements == 0 && report.duplicates > 0) {
        report.reason = "every measurement of it was in the archive already (" + std::to_string(report.duplicates) +
                        "); the upload is recorded as upload " + std::to_string(report.uploadId);
        report.outcome = ImportOutcome::AlreadyImported;
    }
    return report;
}

}  // namespace

ImportReport Archive::Import(const std::string& path, const ImportOptions& options) {
    ImportReport report;
    report.path = path;
    UploadPlan plan;
    try {
        plan = Plan(path);
    } catch (const Refusal& r) {
        report.reason = r.reason;
        return report;
    }
    if (!plan.problems.empty() && !options.force) {
        report.reason = plan.problems.front();
        if (plan.problems.size() > 1) report.reason += " (and " + std::to_string(plan.problems.size() - 1) + " more)";
        report.reason += "; nothing imported (--force imports the files that read)";
        report.files = plan.filesRead;
        return report;
    }
    if (plan.files.empty()) {
        report.reason = "not an upload: no DSF file or route analysis in it";
        return report;
    }
    return Guarded([&] {
        // A transaction that lost a conflict with another importer runs again.
        for (int attempt = 1;; ++attempt) {
            try {
                std::error_code ec;
                const fs::path absolute = fs::absolute(path, ec).lexically_normal();
                ImportReport r = Write(*store_->db, ec ? path : absolute.string(), plan, options);
                r.path = path;
                return r;
            } catch (const ArchiveDb::DbError& e) {
                if (!e.retry || attempt >= 5) throw;
            }
        }
    });
}

}  // namespace Corvane::Lumera
