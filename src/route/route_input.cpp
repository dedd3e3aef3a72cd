#include "route/route_input.h"

#include "platform/file_io.h"

namespace Corvane::Lumera {

bool RouteInput::Open(const char* path) {
    Close();
    file_ = OpenRegularStream(path, NameText::Ansi);
    return file_ != nullptr;
}

bool RouteInput::Read(void* dst, std::size_t size) {
    return file_ != nullptr && std::fread(dst, 1, size, file_) == size;
}

bool RouteInput::Skip(int64_t offset) {
    return file_ != nullptr && SeekStream(file_, offset, SEEK_CUR);
}

bool RouteInput::SeekTo(int64_t offset) {
    return file_ != nullptr && SeekStream(file_, offset, SEEK_SET);
}

void RouteInput::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

}  // namespace Corvane::Lumera
