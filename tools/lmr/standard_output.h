// Every output lmr makes goes through here, so that no lost output is ever reported as success
// and no output is ever written through a link someone planted.
//
// The standard output: main() ends with FinishStandardOutput(status), which flushes and closes
// it. When any write, the flush or the close failed (a full disk, /dev/full, a closed pipe), it
// prints one line on the standard error and turns an exit status of 0 into 1. Commands print
// with printf/fwrite as usual (and FlushStandardOutput in place of fflush(stdout)); the stream's
// error flag is sticky, so nothing is missed.
//
// Output files (-o files, reports, files of an export folder): an OutputFile is written to a new
// temporary file beside its final name and renamed over it by Commit, so a reader never sees a
// partial file and a failure leaves no file behind (an older file of that name stays as it was;
// the other names of a hard link to it are never touched). The rules, the same as the library's
// writers follow:
//   - the folder named on the command line may be a symbolic link (the user named it); nothing
//     is ever opened through a link below it: OutputFolder::Sub creates and opens sub folders
//     with mkdirat and openat(O_NOFOLLOW | O_DIRECTORY);
//   - at the file's name an existing regular file is replaced; a symbolic link, FIFO, device,
//     socket or folder there is refused, before anything is written;
//   - no open blocks (O_NONBLOCK on the opens; the temporary is created O_CREAT | O_EXCL |
//     O_NOFOLLOW, so nothing planted at its name is followed or reused).
// Every call returns false once anything failed, and Error() then says, in one line, what and
// why ("cannot write out.csv: No space left on device").
//
//     OutputFile out;
//     if (!out.Create(args.output) || !out.Write(csv) || !out.Commit()) return Fail(out.Error());
//
//     OutputFolder folder;
//     OutputFolder channel;
//     if (!folder.Open(args.output, OutputFolder::Create::IfMissing) ||
//         !folder.Sub("channel1", channel)) return Fail(folder.Error());
//     OutputFile wav;
//     if (!wav.Create(channel, "signal.wav") || ...
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Corvane::Lumera::Tool {

// Flushes the standard output, for ordering it before a message on the standard error; a failure
// is remembered, with its reason, for FinishStandardOutput.
void FlushStandardOutput();

// Flushes and closes the standard output: `status`, or 1 in place of 0 when anything written to
// it was lost (with one line saying so on the standard error).
int FinishStandardOutput(int status);

// An open folder that output files and sub folders are made in, by descriptor.
class OutputFolder {
public:
    enum class Create { No, IfMissing };

    OutputFolder() = default;
    ~OutputFolder();
    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Opens the folder the user named (following a link there), creating it (not its parents)
    // when asked and missing.
    bool Open(const std::string& path, Create create);
    // Opens the sub folder `name` (one level, no '/'), creating it when missing; a link or
    // anything but a folder at that name is refused.
    bool Sub(const std::string& name, OutputFolder& sub) const;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // The folder's path as given, for messages and for composing names below it.
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    mutable std::string error_;
};

// One output file, written in full or not at all (see the top of this file).
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary of a file not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // `path` names the file; its folder is opened as the user named it.
    bool Create(const std::string& path);
    // `name` (no '/') in an open folder.
    bool Create(const OutputFolder& folder, const std::string& name);

    bool Write(const void* data, std::size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Writes out what is buffered, closes the temporary and renames it to the file's name: true
    // when the whole file is in place.
    bool Commit();
    // Drops the file: the temporary goes, the name keeps what it had.
    void Abandon();

    const std::string& Error() const { return error_; }
    // The file's path, for messages.
    const std::string& Path() const { return display_; }

private:
    bool CreateIn(int folderFd, const std::string& name);
    bool Flush();
    bool Fail(const char* what, int error);

    static constexpr std::size_t kBufferSize = 64 * 1024;

    int folderFd_ = -1;      // the folder the file is made in (its own descriptor)
    int fd_ = -1;            // the temporary, while open
    std::string name_;       // the final name in the folder
    std::string temporary_;  // the temporary's name in the folder, while it exists
    std::string display_;
    std::string error_;
    std::string buffer_;
    bool failed_ = false;
};

// Writes `text` as the file `path`: Create, Write, Commit. On failure `error` says why.
bool WriteWholeFile(const std::string& path, std::string_view text, std::string& error);

}  // namespace Corvane::Lumera::Tool
