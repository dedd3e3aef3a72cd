// The descriptor helpers: a signal in the middle of a call never surfaces as EINTR, whole-buffer
// transfers go on through short transfers, and an owning descriptor closes what it holds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"
#include "support/wait.h"

namespace Corvane::Lumera {
namespace {

using namespace std::chrono_literals;
using Testing::WaitUntil;

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1); }

bool IsOpenFd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

// A pipe whose two ends close with the test.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        read.Reset(ends[0]);
        write.Reset(ends[1]);
    }
};

// A handler installed without SA_RESTART, so that a signal makes a blocked call fail with EINTR
// instead of being restarted by the kernel.
class InterruptingSignal : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = CountSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ASSERT_EQ(::sigaction(SIGUSR2, &action, &previous_), 0);
    }
    void TearDown() override { ::sigaction(SIGUSR2, &previous_, nullptr); }

    // Waits until `thread` sleeps in the kernel (state S in its stat line), then signals it until
    // the handler has run twice, so that at least one signal finds it inside the call.
    static void Interrupt(pthread_t thread, pid_t tid) {
        const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
        ASSERT_TRUE(WaitUntil([&] {
            std::ifstream in(stat);
            std::string line;
            std::getline(in, line);
            const auto close = line.rfind(')');
            return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'S';
        }));
        const int before = g_signals.load();
        ASSERT_TRUE(WaitUntil([&] {
            ::pthread_kill(thread, SIGUSR2);
            return g_signals.load() >= before + 2;
        }));
    }

    struct sigaction previous_ {};
};

TEST_F(InterruptingSignal, ABlockedReadGoesOnAndReturnsTheBytes) {
    Pipe pipe;
    std::atomic<pid_t> tid{0};
    ssize_t got = 0;
    int error = 0;
    char buffer[8] = {};
    std::thread reader([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        got = FdIo::Read(pipe.read.Get(), buffer, sizeof buffer);
        error = got < 0 ? errno : 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
    Interrupt(reader.native_handle(), tid.load());
    ASSERT_EQ(FdIo::WriteFull(pipe.write.Get(), "abc", 3).error, 0);
    reader.join();
    EXPECT_EQ(error, 0);
    ASSERT_EQ(got, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST_F(InterruptingSignal, AnInterruptedPollGoesOnWaiting) {
    Pipe pipe;
    std::atomic<pid_t> tid{0};
    int ready = -2;
    int error = 0;
    std::thread poller([&] {
        tid = static_cast<pid_t>(::syscall(SYS_gettid));
        pollfd entry{pipe.read.Get(), POLLIN, 0};
        ready = FdIo::PollUntil(&entry, 1, std::chrono::steady_clock::now() + 10min);
        error = ready < 0 ? errno : 0;
    });
    ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0; }));
    Interrupt(poller.native_handle(), tid.load());
    ASSERT_EQ(FdIo::WriteFull(pipe.write.Get(), "x", 1).error, 0);
    poller.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ready, 1);
}

TEST(FdIo, PollUntilAPassedDeadlineReturnsAtOnce) {
    Pipe pipe;
    pollfd entry{pipe.read.Get(), POLLIN, 0};
    EXPECT_EQ(FdIo::PollUntil(&entry, 1, std::chrono::steady_clock::now() - 1s), 0);
}

TEST(FdIo, WholeTransfersGoOnThroughShortOnesAndStopAtTheEnd) {
    // A pipe takes at most its capacity per write and hands out what is there per read, so a
    // megabyte moves in many short transfers each way.
    Pipe pipe;
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
    FdIo::Moved written;
    std::thread writer([&] {
        written = FdIo::WriteFull(pipe.write.Get(), sent.data(), sent.size());
        pipe.write.Reset();
    });
    std::string received(sent.size() + 10, '\0');
    const FdIo::Moved read = FdIo::ReadFull(pipe.read.Get(), received.data(), received.size());
    writer.join();
    EXPECT_EQ(written.count, sent.size());
    EXPECT_EQ(written.error, 0);
    EXPECT_EQ(read.count, sent.size());  // the end of the pipe, before the size asked
    EXPECT_EQ(read.error, 0);
    received.resize(read.count);
    EXPECT_TRUE(received == sent);
}

TEST(FdIo, FailuresCarryTheirErrno) {
    Pipe pipe;
    pipe.read.Reset();
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    const FdIo::Moved written = FdIo::WriteFull(pipe.write.Get(), "x", 1);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(written.count, 0u);
    EXPECT_EQ(written.error, EPIPE);

    char byte = 0;
    EXPECT_EQ(FdIo::ReadFull(-1, &byte, 1).error, EBADF);
    EXPECT_EQ(FdIo::PReadFull(pipe.write.Get(), &byte, 1, 0).error, ESPIPE);
    winsize size{};
    EXPECT_EQ(FdIo::Ioctl(pipe.write.Get(), TIOCGWINSZ, &size), ENOTTY);
}

TEST(UniqueFd, ClosesWhatItHoldsOnceAndGivesUpWhatItReleases) {
    int raw = -1;
    {
        UniqueFd first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        raw = first.Get();
        ASSERT_TRUE(IsOpenFd(raw));
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), raw);
        first = std::move(second);  // moved back: still open, owned once
        EXPECT_TRUE(IsOpenFd(raw));
    }
    EXPECT_FALSE(IsOpenFd(raw));

    UniqueFd kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int released = kept.Release();
    kept.Reset();
    EXPECT_TRUE(IsOpenFd(released));
    UniqueFd again(released);
    EXPECT_EQ(again.Close(), 0);
    EXPECT_FALSE(IsOpenFd(released));
    EXPECT_EQ(again.Close(), EBADF);  // nothing held any more
}

}  // namespace
}  // namespace Corvane::Lumera
