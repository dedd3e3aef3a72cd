// A file written through a user-space buffer, one structure per Write, as the data file writers
// need: the first failed or short write closes the file and fails every later call, so a writer
// only checks each result and returns. What reached the disk before the failure stays there.
#pragma once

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

    OutputFile() = default;
    ~OutputFile();  // closes a file still open, without reporting
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the file or truncates an existing one of that name.
    bool Open(const char* path, Mode mode);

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

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    bool Flush();
    bool WriteOut(const uint8_t* data, std::size_t size);
    bool Fail();

    int m_Fd = -1;
    bool m_Failed = false;
    std::size_t m_Used = 0;
    uint64_t m_Position = 0;
    uint8_t m_Buffer[kBufferSize];
};

}  // namespace Corvane::Lumera
