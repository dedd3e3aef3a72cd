// Writing one DSF file: the file header, then blocks, each header followed by exactly `length`
// payload bytes, and the date block last. Every call returns false once a write has failed;
// the file is then closed and what was written stays. The file is created by OutputFile's
// rules: a link, FIFO or device at its name, or a link among its folders, is refused.
#pragma once

#include <cstdint>

#include "files/path_builder.h"
#include "formats/dsf_records.h"
#include "lumera/files/output_file.h"

namespace Corvane::Lumera {

// A record's size as a block length.
template <class Record>
inline constexpr int32_t kLengthOf = static_cast<int32_t>(sizeof(Record));

class DsfFile {
public:
    // Creates the file `name` composed (replacing a regular file there) and writes the file
    // header; the folders below the target folder are created when asked. What it writes is
    // hashed as it goes.
    bool Open(const PathBuilder& name, const char* kind, int32_t index,
              OutputFile::Folders folders = OutputFile::Folders::Existing);

    bool Block(const char* tag, int32_t length);
    template <class Record>
    bool Put(const Record& record) {
        return m_Out.Put(record);
    }
    bool PutFloat(float value) { return m_Out.Put(value); }

    // A PNT block.
    bool Point(const strDsfPntHdr& point);
    // The FCH block of an instrument time, then the file is closed: true when the whole file
    // reached the disk.
    bool FinishWithDate(uint32_t date);
    // Bytes written so far: the file's length once it is finished.
    uint64_t Size() const { return m_Out.Position(); }
    // The file's SHA-256 once it is finished (NUL terminated at data()), for the written-file
    // report.
    const char* Sha256Hex() const { return m_Out.Sha256Hex().data(); }

private:
    OutputFile m_Out;
};

}  // namespace Corvane::Lumera
