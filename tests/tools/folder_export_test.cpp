// lmr export DIR --format F -o OUTDIR, run as the built program on an upload tree the real
// writers made, with a damaged file and a route upload in it, and against links planted in the
// output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "readers/recorded_files.h"
#include "readers/route_bytes.h"
#include "run_lmr.h"
#include "support/other_user.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class FolderExport : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        fs::create_directory(In("up"));
        SetTarget(In("up"));
        for (Recorded r : {Recorded::Spectrum, Recorded::Waveform, Recorded::Orbit, Recorded::Trend, Recorded::Vector,
                           Recorded::Ods}) {
            m_Files.push_back(fs::path(WriteRecorded(r)).lexically_relative(In("up")).generic_string());
        }
        const Bytes upload = UploadBytes();
        WriteText(In("up/route.lrm"), std::string(upload.data().begin(), upload.data().end()));
        m_Files.push_back("route.lrm");
        WriteText(In("up/cut.DSF"), ReadText(In("up/" + m_Files[0])).substr(0, 60));
        WriteText(In("up/notes.txt"), "not an upload file");
    }
    std::vector<std::string> m_Files;  // the readable files, relative to up/
};

// Each format: one output per file it can hold, mirroring the tree and the same bytes as the
// file's own export; the kinds it cannot hold are listed as skipped, the damaged file as not
// converted, and that failure makes the exit status 1.
TEST_F(FolderExport, MirrorsTheTreeAndListsWhatItCouldNotConvert) {
    struct Case {
        const char* format;
        const char* ending;
        std::vector<bool> converted;  // per m_Files
        const char* counts;
    };
    const std::vector<Case> cases = {
        {"csv", ".csv", {true, true, true, true, true, true, true}, "7 written, 0 skipped, 1 failed"},
        {"uff", ".unv", {true, true, true, true, true, true, false}, "6 written, 1 skipped, 1 failed"},
        {"uff58b", ".unv", {true, true, true, true, true, true, false}, "6 written, 1 skipped, 1 failed"},
        {"wav", ".wav", {false, true, true, false, false, false, false}, "2 written, 5 skipped, 1 failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const std::string out = In(std::string("out-") + c.format);
        const LmrRun run = RunLmr({"export", In("up"), "--format", c.format, "-o", out});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out, out + ": " + c.counts + "\n");
        EXPECT_TRUE(Has(run.err, "lmr export: not converted cut.DSF: ")) << run.err;
        std::size_t outputs = 0;
        for (const auto& e : fs::recursive_directory_iterator(out)) outputs += e.is_regular_file() ? 1u : 0u;
        std::size_t expected = 0;
        for (std::size_t k = 0; k < m_Files.size(); ++k) {
            const std::string made = out + "/" + m_Files[k] + c.ending;
            ASSERT_EQ(fs::exists(made), c.converted[k]) << made;
            if (!c.converted[k]) {
                EXPECT_TRUE(Has(run.err, "lmr export: skipped " + m_Files[k] + ": ")) << run.err;
                continue;
            }
            ++expected;
            const LmrRun one = RunLmr({"export", In("up/" + m_Files[k]), "--format", c.format, "-o", In("one")});
            ASSERT_EQ(one.status, 0) << one.err;
            EXPECT_EQ(ReadText(made), ReadText(In("one"))) << m_Files[k];
        }
        EXPECT_EQ(outputs, expected) << "nothing but the outputs, no temporaries left";
    }
}

// Links planted in the output folder, at a sub folder's name and at an output's name, are never
// followed: those files fail, the rest are written, and nothing outside changes.
TEST_F(FolderExport, NeverWritesThroughALinkInTheOutputFolder) {
    fs::remove(In("up/cut.DSF"));
    fs::create_directory(In("outside"));
    WriteText(In("outside/victim.csv"), "precious\n");
    const std::string top = m_Files[0].substr(0, m_Files[0].find('/'));  // the machine folder
    fs::create_directories(In("out"));
    fs::create_directory_symlink("../outside", In("out/" + top));
    fs::create_symlink("../outside/victim.csv", In("out/route.lrm.csv"));

    const LmrRun run = RunLmr({"export", In("up"), "-o", In("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Has(run.err, "not converted route.lrm")) << run.err;
    EXPECT_TRUE(Has(run.err, "not converted " + m_Files[0])) << run.err;
    EXPECT_EQ(ReadText(In("outside/victim.csv")), "precious\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(In("outside")), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(In("out/route.lrm.csv")));
    EXPECT_EQ(run.out, In("out") + ": 3 written, 0 skipped, 4 failed\n") << "the three analyses and the route upload fail";
    EXPECT_TRUE(fs::is_regular_file(In("out/Ensayo#3.ODM.csv")));

    // A folder needs -o, and --route names one upload's route file only.
    EXPECT_EQ(RunLmr({"export", In("up")}).status, 1);
    EXPECT_EQ(RunLmr({"export", In("up"), "-o", In("o2"), "--route", In("x.lrf")}).status, 1);
    EXPECT_FALSE(fs::exists(In("o2")));
}

// A folder of the upload that cannot be listed (another user's, mode 0700) is a failure of
// the export and of the report, never passed over: both say which folder and exit 1, and the
// other files are still converted and shown.
TEST_F(FolderExport, AFolderThatCannotBeListedIsAFailure) {
    fs::remove(In("up/cut.DSF"));
    const std::string top = m_Files[0].substr(0, m_Files[0].find('/'));  // the machine folder
    fs::create_directories(In("out"));
    for (const auto& e : fs::recursive_directory_iterator(In(""))) {
        fs::permissions(e.path(), e.is_directory() ? fs::perms(0755) : fs::perms(0644));
    }
    fs::permissions(In(""), fs::perms(0755));
    fs::permissions(In("out"), fs::perms(0777));
    // Unlistable to the other user (as root, the child drops to nobody; else it is this user).
    fs::permissions(In("up/" + top), IsRoot() ? fs::perms(0700) : fs::perms::none);
    const ChildResult child = RunAsOtherUser([&](std::string& out) {
        const LmrRun exported = RunLmr({"export", In("up"), "-o", In("out/csv")});
        const LmrRun report = RunLmr({"report", In("up"), "-o", In("out/report.html")});
        out = std::to_string(exported.status) + "\n" + exported.out + exported.err + "\n" +
              std::to_string(report.status) + "\n" + report.out + report.err;
        return 0;
    });
    fs::permissions(In("up/" + top), fs::perms(0755));
    ASSERT_EQ(child.status, 0);
    const std::string& out = child.output;
    EXPECT_EQ(out.substr(0, 2), "1\n") << out;
    EXPECT_TRUE(Has(out, "lmr export: " + In("up/" + top) + ": cannot list the folder: Permission denied")) << out;
    EXPECT_TRUE(Has(out, ": 4 written, 0 skipped, 1 failed")) << out;
    EXPECT_TRUE(Has(out, "\n1\n" + In("out/report.html") + ": 4 files")) << out;
    EXPECT_TRUE(Has(out, "lmr report: " + In("up/" + top) + ": cannot list the folder: Permission denied")) << out;
    EXPECT_TRUE(fs::is_regular_file(In("out/csv/Ensayo#3.ODM.csv")));
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
