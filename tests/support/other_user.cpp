#include "support/other_user.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/fd_io.h"

namespace Corvane::Lumera::Testing {

bool IsRoot() { return ::geteuid() == 0; }

ChildResult RunAsOtherUser(const std::function<int(std::string& out)>& body) {
    ChildResult result;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        if (IsRoot() && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(125);
        std::string out;
        const int status = body(out);
        FdIo::WriteFull(pipeEnds[1], out.data(), out.size());
        ::_exit(status);
    }
    ::close(pipeEnds[1]);
    if (pid < 0) {
        ::close(pipeEnds[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = FdIo::Read(pipeEnds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    if (FdIo::WaitPid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

}  // namespace Corvane::Lumera::Testing
