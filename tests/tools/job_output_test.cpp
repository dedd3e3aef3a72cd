// What a job command prints: on a terminal, a progress bar with the rate and the time left; a
// line per item and per file written only with --verbose; the summary counts always.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "progress.h"
#include "pty.h"
#include "run_lmr.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

using std::chrono::seconds;

// Runs lmr with its standard output and error on a pseudo-terminal and returns what it printed there.
std::string RunOnTerminal(const std::vector<std::string>& args, LmrRun& run) {
    Sim::PseudoTerminal pty;
    pty.Open();
    std::string text;
    std::atomic<bool> done{false};
    // Read while it runs, so it never waits on a full terminal.
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            pollfd p{pty.Master(), POLLIN, 0};
            const bool last = done.load();
            if (::poll(&p, 1, 50) == 1) {
                const ssize_t n = ::read(pty.Master(), buffer, sizeof buffer);
                if (n > 0) {
                    text.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
            }
            if (last) return;
        }
    });
    run = RunLmr(args, pty.SlavePath(), pty.SlavePath());
    done = true;
    reader.join();
    return text;
}

class JobOutput : public ::testing::Test {
protected:
    std::string Folder() const { return (dir_.path() / "up").string(); }
    TempDir dir_;
};

TEST_F(JobOutput, ATerminalShowsRateAndTimeLeftAndOnlyTheSummary) {
    LmrRun run;
    const std::string shown = RunOnTerminal({"--sim", "recorder-upload", Folder()}, run);
    EXPECT_EQ(run.status, 0) << shown << run.err;
    EXPECT_TRUE(Has(shown, "recorder upload [")) << shown;
    EXPECT_TRUE(Has(shown, " left")) << shown;
    EXPECT_TRUE(Has(shown, "%/s") || Has(shown, "%/min")) << shown;
    EXPECT_TRUE(Has(shown, "files written in " + Folder() + ": 15")) << shown;
    EXPECT_TRUE(Has(shown, "files attempted 15, failed 0")) << shown;
    EXPECT_FALSE(Has(shown, "analysis 1 of")) << shown;
    EXPECT_FALSE(Has(shown, " bytes)")) << shown;
}

// The results on the standard output, the progress and the lines per item on the standard error.
TEST_F(JobOutput, VerboseAddsALinePerItemAndPerFile) {
    const LmrRun run = RunLmr({"--sim", "--verbose", "recorder-upload", Folder()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const char* line : {"recorder upload 100%\n", "analysis 1 of",
                             "register recording: trends and vectors", "ODS test 1 ("}) {
        EXPECT_TRUE(Has(run.err, line)) << line << "\n" << run.err;
        EXPECT_FALSE(Has(run.out, line)) << line << "\n" << run.out;
    }
    for (const char* line :
         {"  Trend.DSF  (", "files written in", "files attempted 15, failed 0", "result: OK\n"}) {
        EXPECT_TRUE(Has(run.out, line)) << line << "\n" << run.out;
        EXPECT_FALSE(Has(run.err, line)) << line << "\n" << run.err;
    }
}

TEST(ProgressRate, IsTheAverageSinceTheFirstFigure) {
    struct Case {
        int32_t from, percent;
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {0, 50, 10, "5.0 %/s, 10 s left"},
        {20, 30, 5, "2.0 %/s, 35 s left"},             // from the first figure seen, not from 0
        {0, 10, 61, "9.8 %/min, 9 min 09 s left"},
        {0, 1, 60, "1.0 %/min, 1 h 39 min left"},
        {0, 100, 4, "25.0 %/s, 0 s left"},
        {0, 150, 4, "37.5 %/s, 0 s left"},             // a figure above 100 leaves nothing to do
        {0, 0, 10, ""},                                 // nothing done: no rate to tell
        {40, 40, 10, ""},
        {0, 10, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tool::RateAndTimeLeft(c.from, c.percent, std::chrono::duration<double>(c.seconds)), c.expected)
            << c.from << " " << c.percent << " " << c.seconds;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
