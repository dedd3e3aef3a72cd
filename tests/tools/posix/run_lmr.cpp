/*
 * Runs the built program as a child process and returns its exit status with what it printed. Each
 * output stream goes to a pipe that is drained here, or to a file when a path is given. The child
 * is waited for after the draining, since one blocked on a full pipe would never exit.
 */
#include "tools/run_lmr.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/fd_io.h"

extern char** environ;

namespace Corvane::Lumera::Testing {

LmrRun RunLmr(const std::vector<std::string>& args, const std::string& stdoutPath,
              const std::string& stderrPath) {
    LmrRun run;
    int out[2], err[2];
    if (::pipe(out) != 0) return run;
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    if (stderrPath.empty()) {
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    std::vector<std::string> argv = {LMR_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // These point into argv's own strings, so argv must stay unchanged until the spawn.
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, LMR_PROGRAM, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);

    // Both pipes at once, so a child that fills one never waits on the other.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    // A pipe ends once no process holds its write end, hence the parent's closes above.
    while (spawned == 0 && open > 0) {
        if (FdIo::Retry([&] { return ::poll(fds, 2, -1); }) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // A hangup may come without POLLIN, so any event leads to a read, which then returns
            // 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = FdIo::Read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // poll ignores negative descriptors; out[0] and err[0] keep the real ones for
                // closing.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (spawned != 0) return run;
    int status = 0;
    FdIo::WaitPid(pid, &status, 0);
    // A child killed by a signal leaves run.status at its initial value.
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace Corvane::Lumera::Testing
