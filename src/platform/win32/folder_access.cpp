#include "platform/folder_access.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {

FolderAccess CheckFolderAccess(const char* path) {
    // The job state's names are 8-bit text in the ANSI code page.
    const std::wstring folder = Win32::FromAnsi(path[0] == '\0' ? "." : path);
    const DWORD attributes =
        folder.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? FolderAccess::NotWritable
                                                       : FolderAccess::Missing;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FolderAccess::NotAFolder;
    // Windows keeps no read-only bit for a folder's files (the attribute is the shell's marker),
    // and its access rules show only when a file is made: the writers tell that.
    return FolderAccess::Writable;
}

}  // namespace Corvane::Lumera
