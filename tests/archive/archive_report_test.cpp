// lmr archive report: the page checked as text, then rendered in headless Chromium.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "archive_fixture.h"
#include "lumera/archive/archive.h"

// Builds an archive from two recorder uploads and one route round trip, gives it a baseline and
// limits, has lmr write the report page, and checks that page first as text and then as Chromium
// renders it. The database, page, browser profile and browser output share one temporary folder.
// The limits have to be stored before the report runs, since the text checks look for their
// labels. Chromium is started once for the DOM and once for a screenshot, and a missing browser
// fails the test rather than skipping it.
extern char** environ;

namespace Corvane::Lumera::ArchiveTesting {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A non-empty CHROMIUM wins and is returned unchecked; the fixed paths count only if executable.
// An empty result means no browser was found, which the caller asserts on.
std::string FindChromium() {
    if (const char* named = std::getenv("CHROMIUM"); named && *named) return named;
    for (const char* candidate : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// The browser in a process group of its own, killed whole after a minute; what it printed.
std::string Chromium(const std::string& program, const std::string& page, const std::string& mode,
                     const TempFolder& dir) {
    // A profile inside the test's folder keeps the run apart from the user's own browser session.
    // The mode is one whole switch, such as --dump-dom.
    std::vector<std::string> args = {program, "--headless", "--disable-gpu", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--disable-dev-shm-usage",
                                     "--user-data-dir=" + (dir / "profile"), mode, "file://" + page};
    // Chromium refuses to run as root with its sandbox on. Inserting at index 1 keeps the program
    // as argv[0].
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    const std::string out = dir / "chromium.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Without this flag the group setting below is ignored. Group 0 makes the child leader of a
    // new group whose id is its pid, so kill(-pid) reaches its helpers too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here until the
    // spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    EXPECT_EQ(spawned, 0);
    // Going on with pid still -1 would turn kill(-pid) into a signal to process 1.
    if (spawned != 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // WNOHANG gives 0 while the browser runs; its pid, or -1 on an error, ends the loop.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "chromium did not finish within a minute";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(-pid, SIGKILL);  // helpers it may have left in its group
    // After a timeout the status shows a signal, not an exit, so this fails as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return ReadText(out);
}

TEST(ArchiveReport, RendersInHeadlessChromium) {
    ::setenv("TZ", "UTC", 1);
    TempFolder dir;
    RecorderUpload(dir / "upload-1", "2024-05-06 10:00:00");
    RecorderUpload(dir / "upload-2", "2024-06-06 10:00:00");
    RouteRoundTrip(dir / "route", "2024-05-07 10:00:00");
    const std::string db = dir / "plant.db";
    char alertText[64] = {};
    ASSERT_EQ(Lmr({"archive", "import", db, dir / "upload-1", dir / "upload-2", dir / "route/sample-route.lrm"}).status, 0);
    {
        Archive archive(db);
        const auto trend = archive.Trend("M01/P01H", "VEL");
        ASSERT_EQ(trend.size(), 2u);
        // The baseline is the May value. If that were 4, the derived alert would be 10 and the
        // danger 20.
        archive.SetBaseline("M01/P01H", trend.front().measurementId);
        const ArchiveLimit derived = archive.SetLimitFromBaseline("M01/P01H", "VEL");
        EXPECT_DOUBLE_EQ(derived.alert, 2.5 * trend.front().value);
        EXPECT_DOUBLE_EQ(derived.danger, 5 * trend.front().value);
        std::snprintf(alertText, sizeof alertText, "alert %.6g", derived.alert);
        ArchiveLimit band;
        band.point = "M02/P01H";
        band.quantity = "VEL";
        band.unit = BandUnit::Order;
        band.low = 0.5;
        band.high = 1.5;
        // Any value above 0 passes this alert while none comes near the danger of 1e9, so the
        // point shows as ALERT and not as DANGER.
        band.alert = 0;
        band.danger = 1e9;
        archive.SetLimit(band);
    }
    const std::string page = dir / "archive.html";
    const RunResult run = Lmr({"archive", "report", db, "-o", page});
    ASSERT_EQ(run.status, 0) << run.err;
    // Five points of spectra and ten route points, each a trend; the spectra's latest over baseline.
    EXPECT_TRUE(Has(run.out, "15 points, 20 plots")) << run.out;
    const std::string html = ReadText(page);
    EXPECT_FALSE(Has(html, "<script"));
    EXPECT_FALSE(Has(html, "http://")) << "nothing from the network";
    EXPECT_TRUE(Has(html, "<title>Spectrum · M01/P01H · over its baseline</title>"));
    EXPECT_TRUE(Has(html, alertText)) << "the limit from the baseline is drawn";
    EXPECT_TRUE(Has(html, "limit on 0.5 to 1.5 orders"));
    EXPECT_TRUE(Has(html, "ALERT</span>")) << "the band limit's alert of 0 lists M02/P01H";

    const std::string browser = FindChromium();
    ASSERT_FALSE(browser.empty()) << "headless Chromium is not installed: run scripts/setup chromium (or set CHROMIUM)";
    const std::string dom = Chromium(browser, page, "--dump-dom", dir);
    ASSERT_TRUE(Has(dom, "Plant archive report")) << dom.substr(0, 2000);
    // Equal counts show that the browser's parser kept each trend plot of the source.
    EXPECT_EQ(Count(dom, "data-kind=\"archive-trend\""), Count(html, "data-kind=\"archive-trend\""));
    EXPECT_GE(Count(dom, "data-kind=\"archive-spectrum\""), 5u);
    EXPECT_GE(Count(dom, "<polyline"), 10u);
    Chromium(browser, page, "--screenshot=" + (dir / "archive.png"), dir);
    const std::string png = ReadText(dir / "archive.png");
    // The eight bytes are the PNG signature; an empty or shorter file compares unequal and fails
    // here.
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    EXPECT_GT(png.size(), 20'000u) << "a page with plots, not a blank one";
}

}  // namespace
}  // namespace Corvane::Lumera::ArchiveTesting
