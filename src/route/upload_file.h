// The route upload's output file: created or truncated, written through a large buffer, and
// either finished whole or discarded. A file that is not finished is deleted when the object
// goes, so no failure can leave a partial route upload file behind.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Corvane::Lumera {

class UploadFile {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    UploadFile() = default;
    ~UploadFile() { Discard(); }
    UploadFile(const UploadFile&) = delete;
    UploadFile& operator=(const UploadFile&) = delete;

    // Creates `path`, or truncates the file there, for writing. False, with nothing created,
    // when the buffer cannot be had or the system refuses the file.
    bool Create(const char* path);

    // Buffers the bytes, writing the buffer out as it fills. After the first failure every call
    // fails.
    bool Write(const void* data, std::size_t size);
    template <class T>
    bool Put(const T& value) {
        return Write(&value, sizeof value);
    }

    // Writes out what is buffered and closes the file: true when every byte reached it. A file
    // that failed here is deleted.
    bool Finish();

    // Closes the file and deletes it, if it is still the regular file this object created (a
    // device or pipe named as the output, or a file put in its place since, is left alone).
    void Discard();

private:
    bool Flush();
    bool WriteOut(const uint8_t* data, std::size_t size);

    std::unique_ptr<uint8_t[]> buffer_;
    std::size_t used_ = 0;
    int fd_ = -1;
    bool failed_ = false;
    std::unique_ptr<char[]> path_;  // for deleting; the caller's name may change meanwhile
    bool regular_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

}  // namespace Corvane::Lumera
