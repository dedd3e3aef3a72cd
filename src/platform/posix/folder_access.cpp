#include "platform/folder_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Corvane::Lumera {

FolderAccess CheckFolderAccess(const char* path) {
    const char* folder = path[0] == '\0' ? "." : path;
    struct stat st {};
    if (::stat(folder, &st) != 0) return errno == EACCES ? FolderAccess::NotWritable : FolderAccess::Missing;
    if (!S_ISDIR(st.st_mode)) return FolderAccess::NotAFolder;
    // Creating a file needs write and search permission on the folder, for the effective user,
    // and a file system mounted read-write (EROFS).
    if (::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) != 0) return FolderAccess::NotWritable;
    return FolderAccess::Writable;
}

}  // namespace Corvane::Lumera
