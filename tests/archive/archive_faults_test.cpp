// Bad input and failures during an import: each gives a clear message and leaves the archive as
// it was before that import.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "archive_fixture.h"
#include "lumera/archive/archive.h"

namespace Corvane::Lumera::ArchiveTesting {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int64_t Stored(Archive& archive) {
    int64_t n = 0;
    for (const ArchivePoint& p : archive.Points()) n += p.measurements;
    return n;
}

std::string SqliteOne(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    sqlite3_open(db.c_str(), &h);
    std::string out;
    sqlite3_exec(
        h, sql.c_str(),
        [](void* o, int, char** v, char**) {
            *static_cast<std::string*>(o) = v[0] ? v[0] : "";
            return 0;
        },
        &out, nullptr);
    sqlite3_close(h);
    return out;
}

class ArchiveFaults : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TZ", "UTC", 1);
        shared_ = new TempFolder;
        RecorderUpload(*shared_ / "upload", "2024-05-06 10:00:00");
        RouteRoundTrip(*shared_ / "route", "2024-05-07 10:00:00");
    }
    static void TearDownTestSuite() { delete shared_; }

    // A copy of the upload to spoil.
    std::string Copy(const std::string& name) {
        const std::string to = dir_ / name;
        fs::copy(*shared_ / "upload", to, fs::copy_options::recursive);
        return to;
    }
    static std::string Upload() { return *shared_ / "upload"; }
    static std::string Route() { return *shared_ / "route/sample-route.lrm"; }
    static std::string Spectrum(const std::string& upload) { return upload + "/M01/P01H/M01 P01H ESP VEL - 001.DSF"; }

    static TempFolder* shared_;
    TempFolder dir_;
};
TempFolder* ArchiveFaults::shared_ = nullptr;

TEST_F(ArchiveFaults, RefusesWhatIsNoWholeUploadAndChangesNothing) {
    Archive archive(dir_ / "plant.db");
    ASSERT_EQ(archive.Import(Route()).outcome, ImportOutcome::Imported);
    const int64_t before = Stored(archive);

    fs::create_directory(dir_ / "empty");
    const std::string changed = Copy("changed");
    WriteBytes(Spectrum(changed), ReadText(Spectrum(changed)) + "x");
    const std::string unlisted = Copy("no-manifest");
    fs::remove(unlisted + "/upload.json");
    const std::string damaged = Copy("damaged");
    {
        // Cut short, and the manifest made to agree: the manifest holds, the file does not read.
        std::string bytes = ReadText(Spectrum(damaged));
        const std::string oldSha = Sha256(bytes);
        const std::string oldSize = "\"size\": " + std::to_string(bytes.size());
        bytes.resize(bytes.size() - 5);
        WriteBytes(Spectrum(damaged), bytes);
        std::string manifest = ReadText(damaged + "/upload.json");
        const std::size_t at = manifest.find(oldSha);
        manifest.replace(at, oldSha.size(), Sha256(bytes));
        const std::size_t size = manifest.rfind(oldSize, at);
        manifest.replace(size, oldSize.size(), "\"size\": " + std::to_string(bytes.size()));
        WriteBytes(damaged + "/upload.json", manifest);
    }
    WriteBytes(dir_ / "cut.lrm", ReadText(Route()).substr(0, 200));

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir_ / "missing", "no such file or folder"},
        {dir_ / "empty", "incomplete upload: no upload manifest"},
        {Spectrum(Upload()), "not an upload: a single DSF data file"},
        {*shared_ / "route/sample-route.lrf", "not an upload: a route file"},
        {dir_ / "cut.lrm", "cut.lrm: offset 108: 6 point records"},
        {changed, "a SHA-256 other than the upload manifest's"},
        {unlisted, "incomplete upload: no upload manifest"},
        {damaged, "damaged file: M01/P01H/M01 P01H ESP VEL - 001.DSF: offset"},
    };
    for (const auto& c : cases) {
        const ImportReport r = archive.Import(c.path);
        EXPECT_EQ(r.outcome, ImportOutcome::Refused) << c.path;
        EXPECT_TRUE(Has(r.reason, c.reason)) << c.path << ": " << r.reason;
    }
    EXPECT_EQ(Stored(archive), before) << "nothing of a refused import entered";

    // Forced, the files that read enter and the upload says why it was forced.
    ImportOptions force;
    force.force = true;
    const ImportReport forced = archive.Import(damaged, force);
    EXPECT_EQ(forced.outcome, ImportOutcome::Imported);
    EXPECT_TRUE(Has(forced.reason, "forced: damaged file")) << forced.reason;
    EXPECT_EQ(archive.Point("M01/P01H").measurements, 1) << "the waveform; the damaged spectrum stays out";
    const ImportReport noManifest = archive.Import(unlisted, force);
    EXPECT_EQ(noManifest.outcome, ImportOutcome::Imported) << noManifest.reason;
    EXPECT_EQ(archive.Point("M01/P01H").measurements, 2) << "only the spectrum was new";
}

// The import kills its own process after the third file: the file passes integrity_check and
// holds none of the upload; imported again, all of it.
TEST_F(ArchiveFaults, KilledImportLeavesAllOrNothing) {
    const std::string db = dir_ / "plant.db";
    { Archive(db).Import(Route()); }
    const pid_t child = ::fork();
    if (child == 0) {
        Archive archive(db);
        ImportOptions options;
        options.progress = [](const ImportProgress& p) {
            if (p.done == 3) ::raise(SIGKILL);
        };
        archive.Import(Upload(), options);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed in the middle";
    EXPECT_EQ(SqliteOne(db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(SqliteOne(db, "SELECT count(*) FROM upload"), "1");
    Archive archive(db);
    EXPECT_EQ(Stored(archive), 10) << "the route's analyses only";
    const ImportReport r = archive.Import(Upload());
    EXPECT_EQ(r.outcome, ImportOutcome::Imported);
    EXPECT_EQ(Stored(archive), 10 + r.measurements);
    EXPECT_EQ(r.measurements, 26);
}

// A write limit stands in for a full disk: the import fails with the reason, the archive is
// as before.
TEST_F(ArchiveFaults, FullDiskFailsTheImportWhole) {
    const std::string db = dir_ / "plant.db";
    { Archive(db).Import(Route()); }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        Archive archive(db);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = "no error";
        try {
            archive.Import(Upload());
        } catch (const ArchiveError& e) {
            message = e.what();
        }
        (void)!::write(pipeFds[1], message.data(), message.size());
        _exit(0);
    }
    ::close(pipeFds[1]);
    std::string message;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Has(message, "the disk is full")) << message;
    EXPECT_EQ(SqliteOne(db, "PRAGMA integrity_check"), "ok");
    Archive archive(db);
    EXPECT_EQ(Stored(archive), 10);
    EXPECT_EQ(archive.Import(Upload()).outcome, ImportOutcome::Imported) << "and the next import goes in";
}

TEST_F(ArchiveFaults, LockedArchiveIsToldAfterWaiting) {
    const std::string db = dir_ / "plant.db";
    Archive archive(db);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        archive.Import(Upload());
        ADD_FAILURE() << "imported into a locked archive";
    } catch (const ArchiveError& e) {
        EXPECT_TRUE(Has(e.what(), "locked by another process")) << e.what();
    }
    EXPECT_EQ(archive.Points().size(), 0u) << "reading does not wait for the writer";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(archive.Import(Upload()).outcome, ImportOutcome::Imported);
}

TEST_F(ArchiveFaults, RefusesWhatIsNoArchive) {
    WriteBytes(dir_ / "text.db", std::string(4096, 'x'));
    {
        sqlite3* h = nullptr;
        sqlite3_open((dir_ / "other.db").c_str(), &h);
        sqlite3_exec(h, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    { Archive(dir_ / "newer.db"); }
    SqliteOne(dir_ / "newer.db", "UPDATE archive_meta SET value = '99' WHERE key = 'schema_version'");
    const std::pair<std::string, std::string> cases[] = {
        {dir_ / "text.db", "not an archive"},
        {dir_ / "other.db", "not an archive (it holds other tables)"},
        {dir_ / "newer.db", "schema is version 99, newer than this program's 1"},
        {dir_ / "no-folder/plant.db", "cannot open it"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            Archive archive(path);
            ADD_FAILURE() << path << " opened";
        } catch (const ArchiveError& e) {
            EXPECT_TRUE(Has(e.what(), reason)) << e.what();
        }
    }
}

// Several importers at once, each with its own connection: every upload enters once.
void ConcurrentImports(const std::string& db, const std::vector<std::string>& uploads) {
    { Archive warm(db); }
    std::atomic<int> imported{0}, already{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            try {
                Archive archive(db);
                for (const std::string& u : uploads) {
                    const ImportOutcome o = archive.Import(u).outcome;
                    (o == ImportOutcome::Imported ? imported : o == ImportOutcome::AlreadyImported ? already : failed)++;
                }
            } catch (const ArchiveError& e) {
                ADD_FAILURE() << e.what();
                failed++;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(imported.load(), static_cast<int>(uploads.size()));
    EXPECT_EQ(already.load(), 3 * static_cast<int>(uploads.size()));
    EXPECT_EQ(failed.load(), 0);
    Archive archive(db);
    EXPECT_EQ(Stored(archive), 36);
    EXPECT_EQ(archive.Points().size(), 22u) << "no point made twice";
}

TEST_F(ArchiveFaults, ConcurrentImportersOnAFile) { ConcurrentImports(dir_ / "plant.db", {Upload(), Route()}); }

TEST_F(ArchiveFaults, ConcurrentImportersOnAServer) {
    PostgresServer server;
    if (!server.Why().empty()) GTEST_SKIP() << server.Why();
    ConcurrentImports(server.Database("plant"), {Upload(), Route()});
}

// The server stops during an import: a clear error, and none of that upload once it is back.
TEST_F(ArchiveFaults, ServerGoneMidImport) {
    PostgresServer server;
    if (!server.Why().empty()) GTEST_SKIP() << server.Why();
    const std::string db = server.Database("plant");
    {
        Archive archive(db);
        ImportOptions options;
        options.progress = [&](const ImportProgress& p) {
            if (p.done == 2) server.Stop();
        };
        try {
            archive.Import(Upload(), options);
            ADD_FAILURE() << "imported while the server went away";
        } catch (const ArchiveError& e) {
            EXPECT_TRUE(Has(e.what(), "connection")) << e.what();
        }
    }
    ASSERT_TRUE(server.Start());
    Archive archive(db);
    EXPECT_EQ(Stored(archive), 0);
    EXPECT_EQ(archive.Import(Upload()).measurements, 26);
}

}  // namespace
}  // namespace Corvane::Lumera::ArchiveTesting
