// A file-size limit under which writes past it fail (POSIX: RLIMIT_FSIZE; the tests that use it
// stay in the Linux build).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace Corvane::Lumera::Testing {

// While it lives, a write that would make a file longer than `bytes` fails (SIGXFSZ ignored, so
// the write reports EFBIG instead of ending the process).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_Old);
        rlimit limit = m_Old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_Old); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_Old{};
};

}  // namespace Corvane::Lumera::Testing
