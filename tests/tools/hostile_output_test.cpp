// lmr's own outputs against a hostile or full file system: planted links and FIFOs at an output
// name, a file size limit, and a standard output that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/file_size_limit.h"
#include "readers/recorded_files.h"
#include "run_lmr.h"
#include "support/text_files.h"

namespace Corvane::Lumera::Testing {
namespace {

namespace fs = std::filesystem;

std::size_t LineCount(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

class HostileOutput : public WriterTest {
protected:
    void SetUp() override {
        WriterTest::SetUp();
        fs::create_directory(In("outside"));
        Put(In("outside/victim.txt"), "precious\n");
        trend_ = WriteRecorded(Recorded::Trend);
    }
    // Nothing but the temporary-free listing of a folder.
    std::vector<std::string> Names(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        return names;
    }
    std::string trend_;
};

// A symbolic link, a FIFO and a folder planted at the -o name are refused at once, whatever the
// command; nothing outside is touched and nothing is left behind.
TEST_F(HostileOutput, PlantedNamesAreRefusedWithoutBlocking) {
    fs::create_directory(In("up"));
    fs::create_symlink("../outside/victim.txt", In("up/link.csv"));
    ASSERT_EQ(::mkfifo(In("up/fifo.csv").c_str(), 0666), 0);
    fs::create_directory(In("up/folder.csv"));
    struct Case {
        const char* name;
        const char* what;
    };
    for (const Case& c : {Case{"link.csv", "a symbolic link"}, Case{"fifo.csv", "a FIFO"}, Case{"folder.csv", "a folder"}}) {
        const std::string out = In("up/") + c.name;
        for (const std::vector<std::string>& args : {std::vector<std::string>{"export", trend_, "-o", out},
                                                      std::vector<std::string>{"report", m_Dir.path().string(), "-o", out},
                                                      std::vector<std::string>{"sample-route", out}}) {
            const LmrRun run = RunLmr(args);
            EXPECT_EQ(run.status, 1) << args[0] << " " << c.name << ": " << run.out << run.err;
            EXPECT_TRUE(Has(run.err, c.what + std::string(" is there; refused"))) << run.err;
            EXPECT_EQ(LineCount(run.err), 1u) << run.err;
        }
    }
    EXPECT_EQ(Text(In("outside/victim.txt")), "precious\n");
    EXPECT_EQ(Names(In("up")).size(), 3u);  // no temporary left
    EXPECT_TRUE(fs::is_symlink(In("up/link.csv")));
}

// A regular file at the name is replaced by a new file: its other hard-linked names keep what
// An output name as long as the file system allows (243 to 255 bytes) is written: the temporary
// it is first written under has a name of bounded length, not the name and more.
TEST_F(HostileOutput, TheLongestOutputNamesAreWritten) {
    fs::create_directory(In("long"));
    for (const std::size_t length : {std::size_t{243}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string out = In("long/") + std::string(length - 4, 'n') + ".csv";
        for (const std::vector<std::string>& args : {std::vector<std::string>{"export", trend_, "-o", out},
                                                      std::vector<std::string>{"sample-route", out}}) {
            const LmrRun run = RunLmr(args);
            EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
            EXPECT_TRUE(fs::is_regular_file(out)) << args[0];
            fs::remove(out);
        }
        // A folder export, whose output name is the input's and ".csv".
        const std::string input = std::string(length - 8, 'n') + ".DSF";
        fs::copy_file(trend_, In("long/") + input);
        const LmrRun folder = RunLmr({"export", In("long"), "-o", In("long-out")});
        EXPECT_EQ(folder.status, 0) << folder.err;
        EXPECT_EQ(Names(In("long-out")), std::vector<std::string>{input + ".csv"}) << "and nothing left behind";
        fs::remove_all(In("long"));
        fs::remove_all(In("long-out"));
        fs::create_directory(In("long"));
    }
}

// they held.
TEST_F(HostileOutput, AHardLinkedOutputIsReplacedNotWrittenThrough) {
    ASSERT_EQ(::link(In("outside/victim.txt").c_str(), In("trend.csv").c_str()), 0);
    const LmrRun run = RunLmr({"export", trend_, "-o", In("trend.csv")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Has(Text(In("trend.csv")), "time_s,")) << Text(In("trend.csv")).substr(0, 200);
    EXPECT_EQ(Text(In("outside/victim.txt")), "precious\n");
}

// An -o file cut short by the file size limit leaves nothing: neither a partial file nor a
// temporary; an older file of that name stays whole.
TEST_F(HostileOutput, AnOutputCutShortLeavesNoPartialFile) {
    {
        const FileSizeLimit limit(512);
        const LmrRun run = RunLmr({"export", trend_, "-o", In("new.csv")});
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(Has(run.err, "cannot write " + In("new.csv") + ": File too large")) << run.err;
        EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    }
    EXPECT_FALSE(fs::exists(In("new.csv")));
    Put(In("old.csv"), "older\n");
    {
        const FileSizeLimit limit(512);
        EXPECT_EQ(RunLmr({"export", trend_, "-o", In("old.csv")}).status, 1);
        EXPECT_EQ(RunLmr({"report", m_Dir.path().string(), "-o", In("report.html")}).status, 1);
    }
    EXPECT_EQ(Text(In("old.csv")), "older\n");
    EXPECT_FALSE(fs::exists(In("report.html")));
    for (const std::string& name : Names(m_Dir.path().string())) EXPECT_NE(name.front(), '.') << name;
}

// A recorder upload into a folder with a planted link to a file outside, a link in place of a
// machine folder and a FIFO: it ends, counts each refused file as failed, exits 1 and writes
// nothing outside.
TEST_F(HostileOutput, ARecorderUploadRefusesPlantedNames) {
    fs::create_directories(In("up"));
    fs::create_directories(In("outside/mdir"));
    fs::create_symlink("../outside/victim.txt", In("up/Trend.DSF"));
    fs::create_symlink("../outside/mdir", In("up/M01"));
    ASSERT_EQ(::mkfifo(In("up/Bode1.DSF").c_str(), 0666), 0);
    const LmrRun run = RunLmr({"--sim", "recorder-upload", In("up")});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // The built-in recorder's six analyses of machine 1, the trend file and the first vector file.
    EXPECT_TRUE(Has(run.out, "files attempted 15, failed 8")) << run.out;
    EXPECT_TRUE(Has(run.out, "result: OK")) << run.out;
    EXPECT_EQ(Text(In("outside/victim.txt")), "precious\n");
    EXPECT_TRUE(fs::is_empty(In("outside/mdir")));
    EXPECT_TRUE(fs::is_regular_file(In("up/Bode2.DSF")));
}

// Lost standard output is a failure with one line saying so.
TEST_F(HostileOutput, AFullStandardOutputFails) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"export", trend_},
                                                  std::vector<std::string>{"inspect", trend_},
                                                  std::vector<std::string>{"inspect", "--json", trend_},
                                                  std::vector<std::string>{"verify", trend_},
                                                  std::vector<std::string>{"--help"}}) {
        const LmrRun run = RunLmr(args, "/dev/full");
        EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
        EXPECT_TRUE(Has(run.err, "lmr: cannot write the standard output: No space left on device")) << run.err;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
