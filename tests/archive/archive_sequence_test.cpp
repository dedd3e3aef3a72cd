// The archive's whole sequence through the built lmr and lmr-sim: three recorder uploads on three
// dates and two route round trips imported, imported again (nothing added), counted against the
// files, trended, limited, an import killed in the middle (none of it), a lower value leaving the
// exception report, reported over; the same sequence on a SQLite file and on a PostgreSQL server
// the test starts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "archive_fixture.h"
#include "lumera/archive/archive.h"
#include "lumera/files/dsf_reader.h"
#include "lumera/files/route_file_reader.h"

extern char** environ;

namespace Corvane::Lumera::ArchiveTesting {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The measurements the archive takes from a DSF file.
int64_t MeasurementsIn(const DsfData& dsf) {
    switch (dsf.kind) {
        case DsfKind::Spectrum:
        case DsfKind::Waveform: return 1;
        case DsfKind::Orbit: return 2;
        case DsfKind::Trend: return static_cast<int64_t>(std::get<DsfTrend>(dsf.content).curves.size());
        case DsfKind::Vector: return 3;
    }
    return 0;
}

std::string Iso(const FileDate& d) {
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", d.year, d.month, d.day, d.hour, d.minute,
                  d.second);
    return text;
}

struct CsvRow {
    std::string date;
    double value = 0;
};

std::vector<CsvRow> TrendCsv(const std::string& db, const std::string& point, const std::string& quantity) {
    const RunResult r = Lmr({"archive", "trend", db, point, "--quantity", quantity, "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "date,value,quantity,measurement");
    std::vector<CsvRow> rows;
    while (std::getline(in, line)) {
        const std::size_t comma = line.find(',');
        rows.push_back({line.substr(0, comma), std::stod(line.substr(comma + 1))});
    }
    return rows;
}

class ArchiveSequence : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::setenv("TZ", "UTC", 1); }

    void MakeUploads() {
        const char* dates[] = {"2024-05-06 10:00:00", "2024-06-06 10:00:00", "2024-07-06 10:00:00"};
        for (int k = 0; k < 3; ++k) {
            recorder_.push_back(dir_ / ("recorder-" + std::to_string(k)));
            RecorderUpload(recorder_.back(), dates[k]);
        }
        route_.push_back(RouteRoundTrip(dir_ / "route-0", "2024-05-07 09:00:00"));
        route_.push_back(RouteRoundTrip(dir_ / "route-1", "2024-06-07 09:00:00"));
    }

    // A fourth upload: the third again, with M01/P01H's spectrum a year later and a tenth of
    // its values, its manifest brought up to date.
    std::string LowerUpload() {
        // Under a long path, so that lmr's progress lines are long (see KilledImport).
        fs::path to = dir_.path();
        for (int k = 0; k < 5; ++k) to /= std::string(200, static_cast<char>('a' + k));
        fs::create_directories(to);
        to /= "recorder-lower";
        const fs::path from(recorder_[2]);
        fs::copy(from, to, fs::copy_options::recursive);
        const std::string spectrum = (to / "M01/P01H/M01 P01H ESP VEL - 001.DSF").string();
        std::string bytes = ReadText(spectrum);
        const std::string oldSha = Sha256(bytes);
        const auto dsf = ParseDsf(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(dsf.ok());
        const std::size_t values =
            dsf.value().blocks.at(0).offset + 8 + 77;  // past the 77-byte spectrum header
        for (std::size_t i = 0; i < std::get<DsfSpectrum>(dsf.value().content).values.size(); ++i) {
            float v = 0;
            std::memcpy(&v, bytes.data() + values + 4 * i, 4);
            v *= 0.1f;
            std::memcpy(bytes.data() + values + 4 * i, &v, 4);
        }
        uint16_t year = 0;
        std::memcpy(&year, bytes.data() + bytes.size() - 2, 2);
        ++year;
        std::memcpy(bytes.data() + bytes.size() - 2, &year, 2);
        WriteBytes(spectrum, bytes);
        std::string manifest = ReadText((to / "upload.json").string());
        manifest.replace(manifest.find(oldSha), oldSha.size(), Sha256(bytes));
        WriteBytes((to / "upload.json").string(), manifest);
        return to.string();
    }

    // lmr archive import of `upload`, killed in the middle of its transaction: its standard error is
    // a pipe of one page that the test does not read, so lmr blocks writing its fourth progress line
    // (a line per file, each over 1000 bytes), which comes before the commit; SIGKILL then.
    static void KilledImport(const std::string& db, const std::string& upload) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {LMR_PROGRAM, "archive", "import", db, upload};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, LMR_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // Three lines in the pipe: lmr is past the third file and before the commit.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int queued = 0;
        while (::ioctl(fds[0], FIONREAD, &queued) == 0 && queued < 3000 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(queued, 3000) << "lmr did not get to its third file";
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "lmr ended before it was killed";
    }

    int64_t ExpectedMeasurements() const {
        int64_t n = 0;
        for (const std::string& folder : recorder_) {
            for (const auto& e : fs::recursive_directory_iterator(folder)) {
                if (e.path().extension() != ".DSF") continue;
                const auto dsf = ReadDsf(e.path().string());
                EXPECT_TRUE(dsf.ok()) << e.path();
                if (dsf.ok()) n += MeasurementsIn(dsf.value());
            }
        }
        for (const std::string& file : route_) n += static_cast<int64_t>(ReadRouteUpload(file).value().analyses.size());
        return n;
    }

    static int64_t Stored(Archive& archive) {
        int64_t n = 0;
        for (const ArchivePoint& p : archive.Points()) n += p.measurements;
        return n;
    }

    // The whole sequence against `db`.
    void Sequence(const std::string& db) {
        MakeUploads();
        std::vector<std::string> import = {"archive", "import", db};
        import.insert(import.end(), recorder_.begin(), recorder_.end());
        import.insert(import.end(), route_.begin(), route_.end());
        const RunResult first = Lmr(import);
        ASSERT_EQ(first.status, 0) << first.err;
        EXPECT_EQ(Count(first.out, "imported "), 5u) << first.out;
        EXPECT_TRUE(Has(first.err, "100%")) << "progress, per upload";

        const int64_t expected = ExpectedMeasurements();
        {
            Archive archive(db);
            EXPECT_EQ(Stored(archive), expected);
            EXPECT_EQ(archive.Point("M01/P01H").measurements, 6) << "a spectrum and a waveform per upload";
        }
        const RunResult again = Lmr(import);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(Count(again.out, "already imported "), 5u) << again.out;
        EXPECT_EQ(Count(again.out, "nothing added"), 5u);
        {
            Archive archive(db);
            EXPECT_EQ(Stored(archive), expected) << "the second import added nothing";
        }

        // The trend of a spectrum: the three dates in order, each the overall value of its file.
        const auto trend = TrendCsv(db, "M01/P01H", "VEL");
        ASSERT_EQ(trend.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            const auto dsf = ReadDsf((fs::path(recorder_[k]) / "M01/P01H/M01 P01H ESP VEL - 001.DSF").string());
            ASSERT_TRUE(dsf.ok());
            double sum = 0;
            for (float v : std::get<DsfSpectrum>(dsf.value().content).values) sum += double{v} * double{v};
            EXPECT_EQ(trend[k].date, Iso(dsf.value().date));
            EXPECT_NEAR(trend[k].value, std::sqrt(sum), 1e-7 * std::sqrt(sum));
        }
        EXPECT_LT(trend[0].date, trend[1].date);
        EXPECT_LT(trend[1].date, trend[2].date);

        // A route point's trend: one floatValue per round trip, in date order.
        std::string routePoint;
        {
            Archive archive(db);
            for (const ArchivePoint& p : archive.Points()) {
                if (!p.routeKey.empty() && routePoint.empty()) routePoint = p.name;
            }
        }
        ASSERT_FALSE(routePoint.empty());
        const auto routeTrend = TrendCsv(db, routePoint, "RAW");
        ASSERT_EQ(routeTrend.size(), 2u) << "a route point is the same point in both round trips";
        EXPECT_LT(routeTrend[0].date, routeTrend[1].date);
        const auto lrm = ReadRouteUpload(route_[0]);
        bool matched = false;
        for (const auto& a : lrm.value().analyses) matched = matched || float(routeTrend[0].value) == a.record.floatValue;
        EXPECT_TRUE(matched) << "the value is an analysis's floatValue";

        // Limits: one point over danger, another over alert.
        const double value = trend.back().value;
        const double other = TrendCsv(db, "M02/P01H", "VEL").back().value;
        const auto num = [](double v) { return std::to_string(v); };
        EXPECT_EQ(Lmr({"archive", "limits", db, "M02/P01H", "--alert", num(other * 0.9), "--danger", num(other * 3)}).status, 0);
        EXPECT_EQ(Lmr({"archive", "limits", db, "M01/P01H", "--alert", num(value * 0.25), "--danger", num(value * 0.5)}).status, 0);
        const RunResult refused = Lmr({"archive", "limits", db, "M01/P01H", "--alert", "2", "--danger", "1"});
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(Has(refused.err, "danger level lies below the alert level")) << refused.err;
        RunResult exceptions = Lmr({"archive", "exceptions", db});
        ASSERT_EQ(exceptions.status, 0) << exceptions.err;
        const std::size_t danger = exceptions.out.find("DANGER  M01  M01/P01H");
        const std::size_t alert = exceptions.out.find("ALERT   M02  M02/P01H");
        ASSERT_NE(danger, std::string::npos) << exceptions.out;
        ASSERT_NE(alert, std::string::npos) << exceptions.out;
        EXPECT_LT(danger, alert) << "danger first";

        // A lower value of M01/P01H, later. Its first import is killed midway: none of it enters.
        const std::string lower = LowerUpload();
        int64_t uploads = 0;
        {
            Archive archive(db);
            uploads = Stored(archive);
        }
        KilledImport(db, lower);
        {
            Archive archive(db);
            EXPECT_EQ(Stored(archive), uploads) << "none of the killed import";
        }
        if (!Archive::IsServerLocation(db)) {
            sqlite3* h = nullptr;
            ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &st, nullptr);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
            sqlite3_finalize(st);
            sqlite3_close(h);
        }
        // Imported whole: it leaves the list; M02/P01H stays.
        const RunResult imported = Lmr({"archive", "import", db, lower});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_TRUE(Has(imported.out, "1 measurements")) << imported.out;
        EXPECT_TRUE(Has(imported.out, "already there")) << "the unchanged files are not stored twice";
        exceptions = Lmr({"archive", "exceptions", db, "--json"});
        EXPECT_FALSE(Has(exceptions.out, "M01/P01H")) << exceptions.out;
        EXPECT_TRUE(Has(exceptions.out, "\"point\": \"M02/P01H\"")) << exceptions.out;
        EXPECT_EQ(TrendCsv(db, "M01/P01H", "VEL").size(), 4u);

        // The report holds a trend per spectrum point and the exception.
        const RunResult report = Lmr({"archive", "report", db, "-o", dir_ / "archive.html"});
        ASSERT_EQ(report.status, 0) << report.err;
        const std::string html = ReadText(dir_ / "archive.html");
        EXPECT_TRUE(Has(html, "<title>Trend · M01/P01H · VEL</title>"));
        EXPECT_TRUE(Has(html, "ALERT</span>"));
        EXPECT_FALSE(Has(html, "<script"));
    }

    TempFolder dir_;
    std::vector<std::string> recorder_;
    std::vector<std::string> route_;
};

TEST_F(ArchiveSequence, OnASqliteFile) {
    Sequence(dir_ / "plant.db");
    // A backup taken while the archive is open elsewhere is the same archive.
    Archive archive(dir_ / "plant.db");
    const RunResult backup = Lmr({"archive", "backup", dir_ / "plant.db", dir_ / "copy.db"});
    ASSERT_EQ(backup.status, 0) << backup.err;
    EXPECT_EQ(Lmr({"archive", "backup", dir_ / "plant.db", dir_ / "copy.db"}).status, 1) << "never over a file";
    Archive copy(dir_ / "copy.db");
    EXPECT_EQ(copy.Points().size(), archive.Points().size());
    EXPECT_EQ(copy.Exceptions().size(), archive.Exceptions().size());
}

TEST_F(ArchiveSequence, OnAPostgresServer) {
    PostgresServer server;
    if (!server.Why().empty()) GTEST_SKIP() << server.Why();
    Sequence(server.Database("plant"));
}

}  // namespace
}  // namespace Corvane::Lumera::ArchiveTesting
