// Composing the writers' file names in the shared name buffer m_FileName, under the recorder
// upload's target folder m_Path, never past the buffer's 260 characters and terminator. Folders
// are separated by '/'. The folders below the target folder are created and opened by
// OutputFile, which never follows a link there.
#pragma once

#include <cstddef>

#include "core/job_state.h"

namespace Corvane::Lumera {

// True when the recorder upload's target folder m_Path of `jobs` can take its files: the name was
// stored whole and names a folder this process may create files in.
bool TargetFolderWritable(const JobState& jobs);

class PathBuilder {
public:
    // Starts an empty name in `buffer`.
    explicit PathBuilder(char (&buffer)[kNameCapacity]);

    // Appends the formatted text. A piece that does not fit leaves the name as it was before it
    // and fails this and every later call.
    bool Append(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Appends the recorder upload's target folder m_Path of `jobs`; fails when the host's folder
    // name was cut or is not terminated within its buffer.
    bool AppendTargetFolder(const JobState& jobs);

    bool Ok() const { return m_Ok; }
    // The length of the target folder's part of the name: the folder the host named.
    std::size_t HostFolderLength() const { return m_HostFolder; }
    std::size_t Length() const { return m_Length; }
    const char* Text() const { return m_Buffer; }

private:
    char (&m_Buffer)[kNameCapacity];
    std::size_t m_Length = 0;
    std::size_t m_HostFolder = 0;
    bool m_Ok = true;
};

}  // namespace Corvane::Lumera
