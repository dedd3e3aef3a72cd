/*
 * Hashes a regular file in 64 KiB pieces, taking the digest and the byte count from the same
 * reads.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lumera/files/sha256.h"

namespace Corvane::Lumera {

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size) {
    // O_NONBLOCK keeps a FIFO that has no writer from blocking the open before fstat can refuse
    // it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    Sha256 sha;
    size = 0;
    uint8_t buffer[64 * 1024];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        sha.Update(buffer, static_cast<std::size_t>(n));
        size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    // After a failed read hex keeps its old value, while size holds the bytes read so far.
    if (ok) hex = sha.FinishHex();
    return ok;
}

}  // namespace Corvane::Lumera
