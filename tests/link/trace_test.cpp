// The link's trace against the simulator over a real pseudo-terminal: one line per transaction
// with its frames and outcome, the bytes of a failed one, and a trace file that loses a line is
// never reported whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "link/connection.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "lumera/LMRService.h"
#include "platform/ftdi.h"
#include "service/default_service.h"
#include "simulator.h"
#include "support/fake_system.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace Corvane::Lumera {
namespace {

using Testing::Has;

using Service::LMRService;
using Sim::Fault;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value of `key=` in a trace line, up to the next space.
std::string Field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

class Trace : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Start();
        FtSetDevicePath(sim.DevicePath());
        ASSERT_TRUE(LinkOpen(Link()));
    }
    void TearDown() override {
        LMRService::StopTrace();
        LinkClose(Link());
        sim.Stop();
    }

    Sim::Simulator sim;
    Testing::TempDir dir;
};

TEST_F(Trace, EachTransactionIsOneLineWithItsFramesAndOutcome) {
    const std::string file = dir / "link.trace";
    ASSERT_TRUE(LMRService::StartTrace(file));
    uint32_t clock = 0;
    ASSERT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    const uint8_t data[3] = {0xab, 0x01, 0xff};
    ASSERT_TRUE(RWCWrite(Link(), Address::AnalysisTable, 3, data));
    ASSERT_TRUE(LMRService::StopTrace());
    ASSERT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));  // after the trace: not in it

    const std::vector<std::string> lines = Lines(Testing::ReadText(file));
    ASSERT_EQ(lines.size(), 2u) << Testing::ReadText(file);
    const std::string& read = lines[0];
    // 2026-12-23T22:49:07.605278Z: a UTC time to the microsecond
    ASSERT_GE(read.size(), 28u);
    EXPECT_EQ(read[4], '-');
    EXPECT_EQ(read[10], 'T');
    EXPECT_EQ(read.substr(19, 1) + read.substr(26, 2), "." "Z ");
    EXPECT_EQ(read.substr(28, 5), "read ");
    EXPECT_EQ(Field(read, "address"), "0x0000000a");
    EXPECT_EQ(Field(read, "count"), "4");
    EXPECT_EQ(Field(read, "request"), "00000a00000004000e00");  // command, address, count, sum
    const std::string reply = Field(read, "reply");
    EXPECT_EQ(reply.size(), 2u * 14);
    EXPECT_EQ(reply.substr(0, 16), "00000a0000000400");  // the echo
    EXPECT_TRUE(Has(read, " took=")) << read;
    EXPECT_EQ(read.substr(read.size() - 3), " ok");

    const std::string& write = lines[1];
    EXPECT_EQ(write.substr(28, 6), "write ");
    EXPECT_EQ(Field(write, "address"), "0x83000000");
    EXPECT_EQ(Field(write, "count"), "3");
    EXPECT_EQ(Field(write, "request"), "0100" "00000083" "0300" "ab01ff" "3202");
    EXPECT_EQ(Field(write, "reply").substr(0, 16), "0100000000830300");
    EXPECT_EQ(write.substr(write.size() - 3), " ok");
}

TEST_F(Trace, AFailedTransactionShowsTheBytesThatFailed) {
    struct Case {
        Fault fault;
        const char* outcome;
        std::size_t replyBytes;  // of the 14 a read of 4 bytes gets back
    };
    const Case cases[] = {
        {Fault::BadChecksum, "bad checksum", 14},
        {Fault::WrongCommand, "wrong command in reply", 14},
        {Fault::WrongAddress, "wrong address in reply", 14},
        {Fault::WrongCount, "wrong count in reply", 14},
        {Fault::CutReply, "reply incomplete (7 of 14 bytes)", 7},
        {Fault::NoAnswer, "reply incomplete (0 of 14 bytes)", 0},
    };
    const std::string file = dir / "failed.trace";
    ASSERT_TRUE(LMRService::StartTrace(file));
    std::size_t transactions = 0;
    for (const Case& c : cases) {
        sim.InjectFault(c.fault, transactions++);
        uint32_t clock = 0;
        EXPECT_FALSE(RWCRead(Link(), Address::Clock, 4, &clock)) << c.outcome;
        // Whatever came late is left behind with the old handle.
        LinkClose(Link());
        ASSERT_TRUE(LinkOpen(Link()));
    }
    uint8_t big[kMaxRun + 1] = {};
    EXPECT_FALSE(
        RWCRead(Link(), Address::Clock, static_cast<uint16_t>(kMaxRun + 1), big));  // sends nothing
    ASSERT_TRUE(LMRService::StopTrace());
    EXPECT_EQ(sim.Log().size(), transactions);

    const std::vector<std::string> lines = Lines(Testing::ReadText(file));
    ASSERT_EQ(lines.size(), std::size(cases) + 1) << Testing::ReadText(file);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string& line = lines[i];
        EXPECT_EQ(Field(line, "request"), "00000a00000004000e00") << line;
        const std::string reply = Field(line, "reply");
        EXPECT_EQ(reply == "-" ? 0 : reply.size(), 2 * cases[i].replyBytes) << line;
        EXPECT_TRUE(Has(line, std::string(" ") + cases[i].outcome)) << line;
        EXPECT_FALSE(Has(line, " ok")) << line;
    }
    EXPECT_TRUE(Has(lines.back(), "count=503 request=- reply=- ")) << lines.back();
    EXPECT_TRUE(Has(lines.back(), "refused")) << lines.back();
}

TEST_F(Trace, ATraceThatLostALineIsNotReportedWhole) {
    // /dev/full takes the opening and refuses every write.
    ASSERT_TRUE(LMRService::StartTrace("/dev/full"));
    uint32_t clock = 0;
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));  // the link goes on regardless
    EXPECT_FALSE(LMRService::StopTrace());
    EXPECT_TRUE(LMRService::StopTrace());  // none running any more

    std::string whyNot;
    EXPECT_FALSE(LMRService::StartTrace(dir / "no/such/folder", &whyNot));
    EXPECT_TRUE(Has(whyNot, "cannot open ")) << whyNot;

    // A second start replaces the first, which is closed whole.
    const std::string first = dir / "first.trace", second = dir / "second.trace";
    ASSERT_TRUE(LMRService::StartTrace(first));
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    ASSERT_TRUE(LMRService::StartTrace(second));
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    ASSERT_TRUE(LMRService::StopTrace());
    EXPECT_EQ(Lines(Testing::ReadText(first)).size(), 1u);
    EXPECT_EQ(Lines(Testing::ReadText(second)).size(), 2u);
}

// A name planted with a symbolic link is refused, its target untouched; a regular file is
// replaced, not emptied in place, so another hard link to it keeps its content.
TEST_F(Trace, TheTraceFileFollowsTheWritersRules) {
    const std::string victim = dir / "victim", planted = dir / "planted.trace";
    Testing::Put(victim, "precious\n");
    std::filesystem::create_symlink(victim, planted);
    std::string whyNot;
    EXPECT_FALSE(LMRService::StartTrace(planted, &whyNot));
    EXPECT_TRUE(Has(whyNot, "is a symbolic link")) << whyNot;
    EXPECT_EQ(Testing::Text(victim), "precious\n");
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
    const std::string dangling = dir / "dangling.trace";
    std::filesystem::create_symlink(dir / "created-through-link", dangling);
    EXPECT_FALSE(LMRService::StartTrace(dangling, &whyNot));
    EXPECT_FALSE(std::filesystem::exists(dir / "created-through-link"));

    const std::string old = dir / "old.trace", other = dir / "other-name";
    Testing::Put(old, "an earlier trace\n");
    std::filesystem::create_hard_link(old, other);
    ASSERT_TRUE(LMRService::StartTrace(old, &whyNot)) << whyNot;
    uint32_t clock = 0;
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    ASSERT_TRUE(LMRService::StopTrace());
    EXPECT_EQ(Lines(Testing::ReadText(old)).size(), 1u);
    EXPECT_EQ(Testing::Text(other), "an earlier trace\n");

    EXPECT_FALSE(LMRService::StartTrace(dir.path().string(), &whyNot));  // a folder
    EXPECT_TRUE(Has(whyNot, "neither a regular file nor a device")) << whyNot;
}

// A FIFO (or device) named on purpose is written as it is; one nobody reads is refused at once.
TEST_F(Trace, AFifoNamedOnPurposeIsWrittenAsItIs) {
    const std::string fifo = dir / "trace.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string whyNot;
    EXPECT_FALSE(LMRService::StartTrace(fifo, &whyNot));
    EXPECT_TRUE(Has(whyNot, "no process reads the FIFO")) << whyNot;

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(LMRService::StartTrace(fifo, &whyNot)) << whyNot;
    uint32_t clock = 0;
    EXPECT_TRUE(RWCRead(Link(), Address::Clock, 4, &clock));
    ASSERT_TRUE(LMRService::StopTrace());
    char line[4096];
    const ssize_t n = ::read(reader, line, sizeof line);
    ::close(reader);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(Has(std::string(line, static_cast<std::size_t>(n)), " read address=0x")) << std::string(line, static_cast<std::size_t>(n));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

}  // namespace
}  // namespace Corvane::Lumera
