// The lmr-sim program: its options reach the instrument, it prints the device path and it ends
// cleanly on SIGTERM.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "link/memory_map.h"
#include "lumera_version.h"
#include "sim_fixture.h"
#include "wire_summary.h"

extern char** environ;

namespace Corvane::Lumera::Testing {
namespace {

// lmr-sim is built next to the test programs.
std::string ProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "lmr-sim").string();
}

class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), ProgramPath());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        stdout_ = out[0];
    }
    ~Program() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (stdout_ >= 0) close(stdout_);
    }

    // The first line of its output (without the newline), or what came before the deadline.
    std::string Line() {
        std::string line;
        char c = 0;
        pollfd p{stdout_, POLLIN, 0};
        while (poll(&p, 1, static_cast<int>(kDeadline.count())) == 1 && read(stdout_, &c, 1) == 1) {
            if (c == '\n') break;
            line += c;
        }
        return line;
    }

    // Everything it prints until it closes its output, or what came before the deadline.
    std::string Rest() {
        std::string text;
        char buffer[4096];
        pollfd p{stdout_, POLLIN, 0};
        ssize_t n = 0;
        while (poll(&p, 1, static_cast<int>(kDeadline.count())) == 1 && (n = read(stdout_, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

    // Its exit status (-1 when it did not exit normally).
    int Wait() {
        int status = 0;
        const pid_t pid = std::exchange(pid_, -1);
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

TEST(LmrSimProgram, ServesWithItsOptionsAndEndsOnSigterm) {
    Program program({"--firmware", "29", "--max-data", "100", "--clock-offset", "-86400", "--bridge", "ft232h",
                     "--latency-timer", "1"});
    ASSERT_GT(program.Pid(), 0);
    const std::string path = program.Line();
    ASSERT_FALSE(path.empty());
    // With a bridge, the second line names the system tree under which the device is that chip.
    const std::string rootLine = program.Line();
    const std::string prefix = "LUMERA_SYSTEM_ROOT=";
    ASSERT_EQ(rootLine.rfind(prefix, 0), 0u) << rootLine;
    const std::filesystem::path root = rootLine.substr(prefix.size());
    EXPECT_EQ(std::filesystem::canonical(root / "dev" / "ttyUSB0"), std::filesystem::canonical(path));
    HostPort port(path);
    ASSERT_TRUE(port.IsOpen());

    ASSERT_TRUE(port.Send(ReadRequest(Address::Identity, 34)));
    const Reply r = ParseReply(port.Receive(44, kDeadline));
    ASSERT_TRUE(r.checksumOk);
    SlaveID id;
    std::memcpy(&id, r.datos.data(), sizeof id);
    EXPECT_EQ(int{id.maxData}, 100);
    EXPECT_EQ(int{id.firmwareVersion}, 29);

    ASSERT_TRUE(port.Send(ReadRequest(Address::Clock, 4)));
    const Reply clock = ParseReply(port.Receive(14, kDeadline));
    ASSERT_TRUE(clock.checksumOk);
    const auto hostNow = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch()).count() - 946684800;
    EXPECT_NEAR(static_cast<double>(LE(clock.datos, 0, 4)), static_cast<double>(hostNow - 86400), 5.0);

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(LmrSimProgram, SigusrOnePrintsWhatTheServedTransactionsPutOnTheWire) {
    Program program({});
    ASSERT_GT(program.Pid(), 0);
    HostPort port(program.Line());
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Send(ReadRequest(Address::Identity, 34)));
    ASSERT_EQ(port.Receive(44, kDeadline).size(), 44u);
    const std::vector<uint8_t> clock{1, 2, 3, 4};
    ASSERT_TRUE(port.Send(WriteRequest(Address::Clock, clock)));
    ASSERT_EQ(port.Receive(10, kDeadline).size(), 10u);

    ASSERT_EQ(kill(program.Pid(), SIGUSR1), 0);
    const auto summary = Sim::ParseWireSummary(program.Line());
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->transactions, 2u);
    EXPECT_EQ(summary->requestBytes, 10u + 14u);
    EXPECT_EQ(summary->replyBytes, 44u + 10u);
    EXPECT_NEAR(summary->wireSeconds, (24 + 54) * 10 / 230400.0, 1e-6);

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);  // it still ends on SIGTERM
    EXPECT_EQ(program.Wait(), 0);
}

TEST(LmrSimProgram, ABadOptionIsRefused) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--firmware"},
                                               {"--max-data", "12x"},
                                               {"--max-data", "40000"},
                                               {"--frobnicate"},
                                               {"--bridge", "ft999"},
                                               {"--latency-timer", "2"},
                                               {"--bridge", "ft232h", "--latency-timer", "0"},
                                               {"--bridge", "ft232r", "--latency-timer", "256"},
                                               {"--measure-time", "2026-02-30 12:00:00"},
                                               {"--measure-time", "1999-12-31 23:59:59"},
                                               {"--measure-time", "2026-06-01T12:00:00"},
                                               {"--measure-time", "2026-06-01 24:00:00"}}) {
        Program program(args);
        EXPECT_EQ(program.Wait(), 2) << args.front() << " " << args.back();
    }
}

TEST(LmrSimProgram, VersionAndHelpPrintAndEndAtOnce) {
    {
        Program program({"--version"});
        EXPECT_EQ(program.Line(), std::string("lmr-sim ") + LUMERA_VERSION_TEXT);
        EXPECT_EQ(program.Wait(), 0);
    }
    Program program({"--help"});
    const std::string help = program.Rest();
    EXPECT_EQ(program.Wait(), 0);
    for (const char* option :
         {"--max-data", "--firmware", "--clock-offset", "--measure-time", "--throttle",
          "--recorder ", "--recorder-format", "--bridge", "--latency-timer", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace Corvane::Lumera::Testing
