/*
 * Reads one regular file into memory under a size limit and hashes the bytes it got. The size from
 * fstat fixes the buffer length before reading starts. A failure comes back as text, and the
 * digest is made only when that text stayed empty, so callers look at the error first.
 */
#include "file_digest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lumera/files/sha256.h"

namespace Corvane::Lumera::ArchiveImport {

std::string Sha256Hex(const void* data, std::size_t size) {
    Sha256 digest;
    digest.Update(data, size);
    return digest.FinishHex();
}

FileBytes ReadWholeFile(const std::string& path, uint64_t limit) {
    FileBytes out;
    // O_NOFOLLOW fails with ELOOP when the last name is a link; O_NONBLOCK keeps open from hanging
    // on a FIFO before fstat can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        out.error = errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno);
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        out.error = "not a regular file";
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        out.error = "larger than " + std::to_string(limit) + " bytes";
    } else {
        out.bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // One read may return less than asked, so it goes on from `got`.
        while (got < out.bytes.size()) {
            const ssize_t n = ::read(fd, out.bytes.data() + got, out.bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                out.error = std::strerror(errno);
                break;
            }
            if (n == 0) {
                out.error = "cut short while read";
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
    if (out.error.empty()) out.sha256 = Sha256Hex(out.bytes.data(), out.bytes.size());
    return out;
}

}  // namespace Corvane::Lumera::ArchiveImport
