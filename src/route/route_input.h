// The route file as the download reads it: a regular file opened read-only, read in exact
// pieces, with seeks. Closed when the object goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace Corvane::Lumera {

class RouteInput {
public:
    RouteInput() = default;
    ~RouteInput() { Close(); }
    RouteInput(const RouteInput&) = delete;
    RouteInput& operator=(const RouteInput&) = delete;

    // Opens `path` for binary reading. Anything but a regular file (a folder, a pipe, a device)
    // is refused without waiting for it.
    bool Open(const char* path);
    // Reads exactly `size` bytes; false on a short read or an error.
    bool Read(void* dst, std::size_t size);
    // Moves `offset` bytes on from the current position / to an absolute offset. Moving past
    // the end of the file is not an error: the next read finds it.
    bool Skip(int64_t offset);
    bool SeekTo(int64_t offset);
    void Close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace Corvane::Lumera
