#include "route/route_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvane::Lumera {

bool RouteInput::Open(const char* path) {
    Close();
    // Without O_NONBLOCK, opening a pipe would wait for a writer that may never come.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        return false;
    }
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

bool RouteInput::Read(void* dst, std::size_t size) {
    return file_ != nullptr && std::fread(dst, 1, size, file_) == size;
}

bool RouteInput::Skip(int64_t offset) {
    return file_ != nullptr && ::fseeko(file_, static_cast<off_t>(offset), SEEK_CUR) == 0;
}

bool RouteInput::SeekTo(int64_t offset) {
    return file_ != nullptr && ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void RouteInput::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace Corvane::Lumera
