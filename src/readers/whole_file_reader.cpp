#include "readers/whole_file_reader.h"

#include <algorithm>

#include "platform/file_io.h"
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
    InputFile file;
    if (!file.Open(path)) return FileError(path, "cannot open: " + FileErrorText(file.Error()));
    bool regular = false;
    int64_t size = 0;
    if (!file.Stat(regular, size))
        return FileError(path, "cannot read: " + FileErrorText(file.Error()));
    if (!regular) return FileError(path, "not a regular file");
    if (size < 0 || static_cast<uint64_t>(size) > limit) {
        return FileError(path, ReaderFormat("%lld bytes, more than the %zu bytes a reader takes",
                                            static_cast<long long>(size), limit));
    }

    // Read until the end of the file, whatever fstat said: a file that grows while it is read
    // is still held to the limit.
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= limit + 1) break;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        bool failed = false;
        const std::size_t n = file.Read(bytes.data() + used, bytes.size() - used, failed);
        if (failed) return FileError(path, "cannot read: " + FileErrorText(file.Error()));
        if (n == 0) break;
        used += n;
    }
    if (used > limit) {
        return FileError(path, ReaderFormat("more than the %zu bytes a reader takes", limit));
    }
    bytes.resize(used);
    return bytes;
}

}  // namespace Corvane::Lumera
