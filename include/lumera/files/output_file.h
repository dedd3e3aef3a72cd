/// @file
/// The one safe output file of the library and its programs: the recorder upload's DSF and ODM
/// files and the route upload file (the writers), the exports and the upload manifest, and the
/// files `lmr` writes. No lost output is ever reported as success, and nothing is ever written
/// through a link someone planted.
///
/// A file is only ever written as a regular file in the folder its caller named:
///   - the caller's folder may itself be a symbolic link (the caller named it); every folder
///     below it is opened with O_NOFOLLOW | O_DIRECTORY (and created first with mkdirat when
///     asked), so a link planted there is never followed;
///   - at the file's name an existing regular file is replaced (its other hard-linked names keep
///     their content); a symbolic link, FIFO, device, socket or folder there is refused before
///     anything is written, and no open blocks (O_NONBLOCK);
///   - the file is created O_CREAT | O_EXCL | O_NOFOLLOW, so nothing planted at its name is
///     followed or reused.
///
/// Two ways to replace the name:
///   - in place (Open, OpenNamed; the writers): the old file is unlinked and the new one written
///     at the name; a file cut short by a failure stays as far as it got, or goes (Unfinished);
///   - whole or not at all (Create; the exports, the manifest, lmr's files): the bytes go to a new
///     temporary file beside the name, renamed over it by Close, so a reader never sees a partial
///     file and a failure leaves no file behind (an older file of that name stays as it was).
///
/// Writes go through a 64 KiB buffer; the first failed or short write closes the file and fails
/// every later call, so a writer only checks each result and returns. Error() then says, in one
/// line, what and why ("cannot write out.csv: No space left on device"). Opening, writing and
/// closing a file in place allocate no memory.
///
///     OutputFile out;
///     if (!out.Create(path) || !out.Write(csv) || !out.Close()) return Fail(out.Error());
///
/// An object is used by one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lumera/Export.h"
#include "lumera/files/sha256.h"

namespace Corvane::Lumera {

/// An open folder that output files and sub folders are made in, by descriptor.
class LUMERA_API OutputFolder {
public:
    /// Whether Open creates a missing folder (not its parents).
    enum class Create { No, IfMissing };

    /// A folder not open.
    OutputFolder() = default;
    /// Closes the folder's descriptor.
    ~OutputFolder();
    /// Takes the other's descriptor.
    OutputFolder(OutputFolder&& other) noexcept;
    /// Takes the other's descriptor, closing its own.
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    /// Opens the folder the caller named (following a link there), creating it when asked and
    /// missing.
    bool Open(const std::string& path, Create create);
    /// Opens the sub folder `name` (one level, no '/'), creating it when missing; a link or
    /// anything but a folder at that name is refused.
    bool Sub(const std::string& name, OutputFolder& sub) const;

    /// Whether the folder is open.
    bool IsOpen() const { return fd_ >= 0; }
    /// The folder's descriptor, -1 when not open.
    int Fd() const { return fd_; }
    /// The folder's path as given, for messages and for composing names below it.
    const std::string& Path() const { return path_; }
    /// Why the last Open or Sub failed, in one line.
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    std::string path_;
    mutable std::string error_;
};

/// One output file, written by the rules at the top of this file.
class LUMERA_API OutputFile {
public:
    /// How the file is opened.
    enum class Mode {
        Write,      ///< write only
        ReadWrite,  ///< written bytes can be read back with ReadAt
    };
    /// Whether Open creates the folders below the caller's folder.
    enum class Folders {
        Existing,  ///< they must exist
        Create,    ///< missing ones are created
    };
    /// What becomes of a file written in place that is not closed whole.
    enum class Unfinished {
        Keep,    ///< a file cut short by a failure stays as far as it got
        Remove,  ///< a file not closed whole goes (a failure, Discard, or the destructor)
    };

    /// A file not open.
    OutputFile() = default;
    /// Closes a file still open without reporting, dropping what is buffered: a temporary
    /// goes, a file written in place as Unfinished says.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// In place: creates the file `path` names; the first `hostFolder` characters of `path` are
    /// the caller's folder ("." when 0), the rest one or more names below it.
    bool Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders = Folders::Existing,
              Unfinished unfinished = Unfinished::Keep);
    /// In place, for a path named in full: its folder is the caller's.
    bool OpenNamed(const char* path, Mode mode, Unfinished unfinished);

    /// Whole or not at all: a temporary beside the file `path` names, renamed over it by Close.
    /// The folder of `path` is opened as named.
    bool Create(const std::string& path);
    /// The same for `name` (one level, no '/') in an open folder.
    bool Create(const OutputFolder& folder, const std::string& name);

    /// Keeps the SHA-256 of every byte written from now on (call it right after opening), for
    /// Sha256Hex once the file is closed.
    void HashContent();

    /// Writes `size` bytes at the end of the file.
    bool Write(const void* data, std::size_t size);
    /// Writes `text` at the end of the file.
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    /// Writes one record (its bytes as they lie in memory) at the end of the file.
    template <class Record>
    bool Put(const Record& record) {
        // A record that fits in the buffer goes in here, without a call: the writers put one
        // value at a time.
        if (fd_ >= 0 && sizeof record <= kBufferSize - used_) {
            std::memcpy(buffer_ + used_, &record, sizeof record);
            used_ += sizeof record;
            position_ += sizeof record;
            return true;
        }
        return Write(&record, sizeof record);
    }

    /// Bytes accepted so far: the file's length once they are written out.
    uint64_t Position() const { return position_; }

    /// Writes the buffered bytes out, then reads exactly `size` bytes at `offset` (ReadWrite
    /// mode). The write position stays at the end of what was written.
    bool ReadAt(uint64_t offset, void* dst, std::size_t size);

    /// Writes the buffered bytes out and closes the file (a temporary is renamed over the name):
    /// true when the whole file is in place.
    bool Close();

    /// Closes the file without finishing it: a temporary goes and the name keeps what it had; a
    /// file written in place goes with Unfinished::Remove, if it is still the one made here.
    void Discard();

    /// Why the file failed, in one line ("cannot write out.csv: No space left on device"); empty
    /// while nothing failed.
    std::string Error() const;
    /// The file's path as given to Create, or its name as given to Open, for messages.
    std::string Path() const;
    /// The SHA-256 of what was written since HashContent, as 64 lowercase hexadecimal digits,
    /// once Close succeeded; empty otherwise. It views a buffer of the object's own, NUL
    /// terminated, so that its data() may be passed on as a C string while the object lives;
    /// nothing is allocated for it.
    std::string_view Sha256Hex() const { return std::string_view(digest_); }

    /// The size of the write buffer.
    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    bool CreateIn(const OutputFolder& folder, const std::string& name, const std::string& display);
    bool OpenIn(int folderFd, Mode mode, bool atomic, bool removeUnfinished);
    bool Flush();
    bool WriteOut(const uint8_t* data, std::size_t size);
    bool Fail(const char* what, int error);
    void Remove();
    void Reset();

    int fd_ = -1;
    int folderFd_ = -1;  // the file's folder, while open (and for removing it)
    bool failed_ = false;
    bool atomic_ = false;
    bool removeUnfinished_ = false;
    bool hashing_ = false;
    std::size_t used_ = 0;
    uint64_t position_ = 0;
    uint64_t device_ = 0;  // the identity of the file made here
    uint64_t inode_ = 0;
    const char* what_ = nullptr;  // the failure, with error_
    int error_ = 0;
    char name_[256] = {};       // the final name in the folder
    char temporary_[256] = {};  // the temporary's name there, while it exists
    std::string display_;       // the path as given to Create
    std::string message_;       // a failure said in full
    char digest_[65] = {};
    Sha256 hash_;
    uint8_t buffer_[kBufferSize];
};

/// Writes `bytes` as the file `path`, whole or not at all (OutputFile::Create, Write, Close); on
/// failure `error` says why.
LUMERA_API bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace Corvane::Lumera
