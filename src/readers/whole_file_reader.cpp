#include "readers/whole_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"
#include "readers/reader_text.h"

namespace Corvane::Lumera {

namespace {

ReadError FileError(const std::string& path, std::string reason) {
    ReadError e;
    e.file = path;
    e.hasOffset = false;
    e.reason = std::move(reason);
    return e;
}

}  // namespace

ReadResult<std::vector<uint8_t>> ReadWholeFile(const std::string& path, std::size_t limit) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) return FileError(path, std::string("cannot open: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) return FileError(path, std::string("cannot read: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return FileError(path, "not a regular file");
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
        return FileError(path, ReaderFormat("%lld bytes, more than the %zu bytes a reader takes",
                                            static_cast<long long>(st.st_size), limit));
    }

    // Read until the end of the file, whatever fstat said: a file that grows while it is read
    // is still held to the limit.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= limit + 1) break;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t n = FdIo::Read(fd.Get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            return FileError(path, std::string("cannot read: ") + std::strerror(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit) {
        return FileError(path, ReaderFormat("more than the %zu bytes a reader takes", limit));
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace Corvane::Lumera
