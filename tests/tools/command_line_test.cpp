// lmr's command-line conventions, run as the built program: a usage error ends with status 2 and
// one line on the standard error naming the bad word (and the near name when there is one); the
// options above the commands work after the command too; the help shows choices as words.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_lmr.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

TEST(CommandLine, AUsageErrorExitsTwoNamingTheBadWord) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"stat"}, "lmr: unknown command 'stat'; did you mean 'status'?"},
        {{"--sim", "--wait", "3", "stauts"}, "unknown command 'stauts'; did you mean 'status'?"},
        {{"route"}, "did you mean 'route-download', 'route-upload' or 'route-roundtrip'?"},
        {{"frobnicate"}, "lmr: unknown command 'frobnicate' (see lmr --help)"},
        {{"archive", "imprt", "db"},
         "lmr archive: unknown command 'imprt'; did you mean 'import'?"},
        {{}, "lmr: no command given"},
        {{"status", "--verbsoe"},
         "lmr status: unknown option '--verbsoe'; did you mean '--verbose'?"},
        {{"status", "--devcie=/dev/x"}, "unknown option '--devcie'; did you mean '--device'?"},
        {{"status", "extra"}, "lmr status: unexpected argument 'extra'"},
        {{"recorder-upload"}, "lmr recorder-upload: DIR is required"},
        {{"export", "x.DSF", "--format", "mp3"},
         "lmr export: --format: 'mp3' is none of csv,uff,uff58b,wav,wav16"},
        {{"export", "x.DSF", "--format"}, "--format"},
        {{"sample-route", "x.lrf", "--machines", "many"}, "many"},
        {{"--sim", "--device", "/dev/x", "status"}, "--device excludes --sim"},
        {{"--wait", "nan", "status"}, "--wait"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const LmrRun run = RunLmr(c.args);
        EXPECT_EQ(run.status, 2) << line << run.err;
        EXPECT_TRUE(Has(run.err, c.says)) << line << "\n" << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << line << "one line: " << run.err;
        EXPECT_EQ(run.out, "") << line;
    }
}

TEST(CommandLine, TheOptionsAboveTheCommandsMayFollowIt) {
    const TempDir dir;
    const LmrRun status = RunLmr({"status", "--sim", "--wait", "20"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(Has(status.out, "instrument      ")) << status.out;

    const LmrRun upload = RunLmr({"recorder-upload", dir / "up", "--sim", "-v"});
    EXPECT_EQ(upload.status, 0) << upload.err;
    EXPECT_TRUE(Has(upload.out, "  Trend.DSF  (")) << upload.out;  // --verbose's list of files

    const LmrRun trace = RunLmr({"status", "--trace", dir / "link.trace", "--sim"});
    EXPECT_EQ(trace.status, 0) << trace.err;
    EXPECT_FALSE(Text(dir / "link.trace").empty());
}

TEST(CommandLine, HelpShowsChoicesAsWords) {
    const LmrRun help = RunLmr({"export", "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_TRUE(Has(help.out, "{csv,uff,uff58b,wav,wav16}")) << help.out;
    EXPECT_FALSE(Has(help.out, "->")) << help.out;
    const LmrRun top = RunLmr({"--help"});
    EXPECT_EQ(top.status, 0);
    EXPECT_TRUE(Has(top.out, "recorder-test")) << top.out;
    EXPECT_EQ(top.err, "");
    // A choice is taken in any case.
    const TempDir dir;
    ASSERT_EQ(RunLmr({"--sim", "route-roundtrip", dir / "trip"}).status, 0);
    const LmrRun csv = RunLmr({"export", dir / "trip/sample-route.lrm", "--format", "CSV"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_TRUE(Has(csv.out, "analysis,table_index,kind,date,float_value,index,raw\n")) << csv.out;
}

// The man pages, made from --help with help2man when the build found it: the exit statuses, the
// environment and the files, and the one-line description only on the NAME line.
TEST(CommandLine, TheManPagesHaveExitStatusEnvironmentAndFiles) {
    const std::filesystem::path man = std::filesystem::path(LMR_PROGRAM).parent_path() / "man";
    if (!std::filesystem::exists(man / "lmr.1"))
        GTEST_SKIP() << "no man pages in this build (no help2man)";
    // The help's first line, which help2man would add to the description.
    for (const auto& [page, first] :
         {std::pair{"lmr.1", "lmr: talk to the vibration data collector"},
          std::pair{"lmr-sim.1", "lmr\\-sim: the simulated instrument"}}) {
        const std::string text = Text(man / page);
        for (const char* section : {".SH \"EXIT STATUS\"\n", ".SH ENVIRONMENT\n", ".SH FILES\n"}) {
            EXPECT_TRUE(Has(text, section)) << page << ": " << section;
        }
        EXPECT_FALSE(Has(text, first)) << page << " repeats its name line";
    }
    const std::string lmr = Text(man / "lmr.1");
    EXPECT_TRUE(Has(lmr, ".B LUMERA_DEVICE\n"));
    EXPECT_LT(lmr.find(".SH COMMANDS"), lmr.find(".SH \"EXIT STATUS\""));
    EXPECT_TRUE(Has(lmr, "recorder\\-test\\fR: the recorder is empty."));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
