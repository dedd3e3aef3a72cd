// The one buffered output file of the library's writers: the recorder upload's DSF and ODM
// files and the route upload file. One structure per Put, through a 64 KiB user-space buffer;
// the first failed or short write closes the file and fails every later call, so a writer only
// checks each result and returns.
//
// A file is only ever written as a new regular file in the folder the host named:
//   - the first `hostFolder` characters of the path name the host's folder, opened as named;
//     every folder below it is opened with O_NOFOLLOW | O_DIRECTORY (and created first with
//     mkdirat when asked), so a symbolic link planted there is never followed;
//   - a regular file already at the file's name is unlinked first (its other hard-linked names
//     keep their content), and the file is created O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK:
//     a symbolic link, FIFO, device, socket or folder at that name is refused, and no open
//     blocks;
//   - the open file is checked with fstat to be the regular file just created.
// A refused file is a failed Open, which the writers count as any failed file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Corvane::Lumera {

class OutputFile {
public:
    enum class Mode {
        Write,      // write only
        ReadWrite,  // written bytes can be read back with ReadAt
    };
    enum class Folders {
        Existing,  // the folders below the host's folder must exist
        Create,    // missing ones are created
    };
    enum class Unfinished {
        Keep,    // a file cut short by a failure stays as far as it got
        Remove,  // a file not closed whole goes (a failure, Discard, or the destructor)
    };

    OutputFile() = default;
    ~OutputFile();  // closes a file still open, without reporting; see Unfinished
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file `path` names by the rules above; the first `hostFolder` characters of
    // `path` are the host's folder ("." when 0).
    bool Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders = Folders::Existing,
              Unfinished unfinished = Unfinished::Keep);
    // The same for a path the host named in full: its folder is the host's.
    bool OpenNamed(const char* path, Mode mode, Unfinished unfinished);

    bool Write(const void* data, std::size_t size);
    template <class Record>
    bool Put(const Record& record) {
        // A record that fits in the buffer goes in here, without a call: the writers put one
        // value at a time.
        if (m_Fd >= 0 && sizeof record <= kBufferSize - m_Used) {
            std::memcpy(m_Buffer + m_Used, &record, sizeof record);
            m_Used += sizeof record;
            m_Position += sizeof record;
            return true;
        }
        return Write(&record, sizeof record);
    }

    // Bytes accepted so far: the file's length once they are written out.
    uint64_t Position() const { return m_Position; }

    // Writes the buffered bytes out, then reads exactly `size` bytes at `offset` (ReadWrite
    // mode). The write position stays at the end of what was written.
    bool ReadAt(uint64_t offset, void* dst, std::size_t size);

    // Writes the buffered bytes out and closes the file: true when every byte was written.
    bool Close();

    // Closes the file and, with Unfinished::Remove, deletes it if it is still the file this
    // object created.
    void Discard();

    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    bool Flush();
    bool WriteOut(const uint8_t* data, std::size_t size);
    bool Fail();
    void Remove();

    int m_Fd = -1;
    bool m_Failed = false;
    std::size_t m_Used = 0;
    uint64_t m_Position = 0;
    // For removing an unfinished file: its folder, its name there and its identity.
    int m_FolderFd = -1;
    char m_Name[256] = {};
    dev_t m_Device = 0;
    ino_t m_Inode = 0;
    uint8_t m_Buffer[kBufferSize];
};

}  // namespace Corvane::Lumera
