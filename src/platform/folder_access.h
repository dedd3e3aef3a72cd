// Whether a folder the host named can receive new files, asked before a job that writes into it
// reads anything from the instrument.
#pragma once

namespace Corvane::Lumera {

enum class FolderAccess {
    Writable,     // a folder this process may create files in
    Missing,      // nothing at that name (or a folder above it is missing)
    NotAFolder,   // a file, device or the like
    NotWritable,  // a folder it may not create files in (permissions, a read-only mount)
};

// Looks at `path` as named (a symbolic link to a folder counts as that folder); "" is the
// current folder.
FolderAccess CheckFolderAccess(const char* path);

}  // namespace Corvane::Lumera
