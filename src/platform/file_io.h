// Files opened by name through the system's own calls, for the readers, the route download and
// the link trace: a file read whole or by pieces, a buffered stream of a regular file, and a file
// appended to line by line. Each backend implements them (posix/file_io.cpp over descriptors,
// win32/file_io.cpp over wide-character Win32 calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Corvane::Lumera {

// What the bytes of a name are. Host text is what a host passes (UTF-8 on Windows); 8-bit text is
// the job state's, in the computer's default code page. On Linux both are the file system's bytes
// as they stand.
enum class NameText { Host, Ansi };

// The system's words for an error code that these calls report (strerror, FormatMessage).
std::string FileErrorText(int error);

// A file opened for reading. Opening never waits, also not for a pipe without a writer; whether
// it is a regular file is for the caller to ask.
class InputFile {
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // What a link at the name is opened as: the file it leads to, or the link itself (which is
    // no regular file then; on Linux the opening fails).
    enum class Link { Follow, AsItself };
    // False with Error() set when it cannot be opened.
    bool Open(const std::string& path, NameText text = NameText::Host, Link link = Link::Follow);
    // Whether it is a regular file, and its size in bytes then; false with Error() set when the
    // system cannot say.
    bool Stat(bool& regular, int64_t& size);
    // Reads until `size` bytes, the end of the file or an error; the count read. `failed` tells
    // an error (Error() then) from the end of the file.
    std::size_t Read(void* buffer, std::size_t size, bool& failed);
    void Close();
    bool IsOpen() const { return handle_ != kClosed; }
    int Error() const { return error_; }

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;  // a descriptor, or a HANDLE
    int error_ = 0;
};

// A regular file opened for binary reading as a C stream, or nullptr (anything but a regular
// file is refused without waiting for it).
std::FILE* OpenRegularStream(const std::string& path, NameText text);
// fseek with a 64-bit offset; whence SEEK_SET or SEEK_CUR.
bool SeekStream(std::FILE* stream, int64_t offset, int whence);

// A file created (or emptied) and written line by line, each write going to the system at once,
// so that what was written survives the process.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    // Takes the other's file; the other is closed then. The file this one had is closed.
    void TakeFrom(AppendFile& other) {
        Close();
        handle_ = other.handle_;
        other.handle_ = kClosed;
    }

    // False with `whyNot` ("cannot open PATH: REASON") when it cannot be created. A name that
    // leads to a character device or a FIFO (/dev/stderr) is written as it is; otherwise the
    // file is new, or a regular file at the name is replaced (never emptied in place), and a
    // symbolic link at the name is refused rather than followed.
    bool Create(const std::string& path, std::string* whyNot);
    // Writes all `size` bytes at the end; false when not all went.
    bool Write(const void* data, std::size_t size);
    // Closes; false when the close failed. True when nothing was open.
    bool Close();
    bool IsOpen() const { return handle_ != kClosed; }

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t handle_ = kClosed;
};

}  // namespace Corvane::Lumera
