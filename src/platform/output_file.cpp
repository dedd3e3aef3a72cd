#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/posix/fd_io.h"
#include "platform/posix/unique_fd.h"

namespace Corvane::Lumera {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK;

// One name of a path: not empty, no '/', and neither "." nor "..", which would leave the folder.
bool PlainName(const char* name) {
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The folder that holds the file `path` names, opened: the host's folder as named, every folder
// below it without following a link (created first when asked). The file's own name goes to
// `leaf`. -1 on any failure.
int OpenHoldingFolder(const char* path, std::size_t hostFolder, bool create, char (&leaf)[256]) {
    const std::size_t length = std::strlen(path);
    if (hostFolder > length) return -1;
    UniqueFd folder;
    if (hostFolder == 0) {
        folder.Reset(::open(".", kFolderFlags));
    } else {
        char host[PATH_MAX];
        if (hostFolder >= sizeof host) return -1;
        std::memcpy(host, path, hostFolder);
        host[hostFolder] = '\0';
        folder.Reset(::open(host, kFolderFlags));
    }
    if (folder.Get() < 0) return -1;

    const char* at = path + hostFolder;
    for (;;) {
        while (*at == '/') ++at;
        const char* end = std::strchr(at, '/');
        const std::size_t size = end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (size >= sizeof leaf) return -1;
        std::memcpy(leaf, at, size);
        leaf[size] = '\0';
        if (!PlainName(leaf)) return -1;
        if (end == nullptr) return folder.Release();
        if (create && ::mkdirat(folder.Get(), leaf, 0777) != 0 && errno != EEXIST) return -1;
        folder.Reset(::openat(folder.Get(), leaf, kFolderFlags | O_NOFOLLOW));
        if (folder.Get() < 0) return -1;
        at = end;
    }
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::OpenNamed(const char* path, Mode mode, Unfinished unfinished) {
    const char* slash = std::strrchr(path, '/');
    // "/x" is the file x in the root folder, whose name is the slash itself.
    const std::size_t folder = slash == nullptr ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    return Open(path, folder, mode, Folders::Existing, unfinished);
}

bool OutputFile::Open(const char* path, std::size_t hostFolder, Mode mode, Folders folders,
                      Unfinished unfinished) {
    if (m_Fd >= 0 || m_Failed) return false;
    m_Failed = true;  // until the file is open
    UniqueFd folder(OpenHoldingFolder(path, hostFolder, folders == Folders::Create, m_Name));
    if (folder.Get() < 0) return false;

    struct stat st {};
    if (::fstatat(folder.Get(), m_Name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Only a regular file is replaced; anything else at the name is refused.
        if (!S_ISREG(st.st_mode) || ::unlinkat(folder.Get(), m_Name, 0) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const int access = mode == Mode::ReadWrite ? O_RDWR : O_WRONLY;
    UniqueFd file(::openat(folder.Get(), m_Name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (file.Get() < 0) return false;
    if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;

    m_Device = st.st_dev;
    m_Inode = st.st_ino;
    if (unfinished == Unfinished::Remove) m_FolderFd = folder.Release();
    m_Fd = file.Release();
    m_Failed = false;
    m_Used = 0;
    m_Position = 0;
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (m_Fd < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > kBufferSize - m_Used) {
        if (!Flush()) return false;
        if (size > kBufferSize) {
            if (!WriteOut(bytes, size)) return false;
            m_Position += size;
            return true;
        }
    }
    std::memcpy(m_Buffer + m_Used, bytes, size);
    m_Used += size;
    m_Position += size;
    return true;
}

bool OutputFile::ReadAt(uint64_t offset, void* dst, std::size_t size) {
    if (m_Fd < 0 || !Flush()) return false;
    // An error, or the file ends before `size` bytes: either way the bytes are not there.
    if (FdIo::PReadFull(m_Fd, dst, size, offset).count != size) return Fail();
    return true;
}

bool OutputFile::Close() {
    if (m_Fd < 0) return false;
    if (!Flush()) return false;
    const int fd = m_Fd;
    m_Fd = -1;
    if (::close(fd) != 0) {
        // The bytes may not all have reached the file.
        m_Failed = true;
        Remove();
        return false;
    }
    if (m_FolderFd >= 0) {
        ::close(m_FolderFd);
        m_FolderFd = -1;
    }
    return true;
}

void OutputFile::Discard() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
        m_Fd = -1;
    }
    Remove();
    m_Used = 0;
}

bool OutputFile::Flush() {
    if (m_Used == 0) return true;
    const std::size_t used = m_Used;
    m_Used = 0;
    return WriteOut(m_Buffer, used);
}

bool OutputFile::WriteOut(const uint8_t* data, std::size_t size) {
    // Like fwrite: a short write goes on with the rest until the system refuses.
    if (FdIo::WriteFull(m_Fd, data, size).error != 0) return Fail();
    return true;
}

bool OutputFile::Fail() {
    ::close(m_Fd);
    m_Fd = -1;
    m_Failed = true;
    m_Used = 0;
    Remove();
    return false;
}

void OutputFile::Remove() {
    if (m_FolderFd < 0) return;
    // Only the file this object made: not one put in its place since.
    struct stat st {};
    if (::fstatat(m_FolderFd, m_Name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == m_Device && st.st_ino == m_Inode) {
        ::unlinkat(m_FolderFd, m_Name, 0);
    }
    ::close(m_FolderFd);
    m_FolderFd = -1;
}

}  // namespace Corvane::Lumera
