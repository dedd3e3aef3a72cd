#include "checked_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace Corvane::Lumera::Tool {

namespace {

// What stands at a name, for the refusal message; nullptr for a regular file.
const char* NotRegular(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool OneLevel(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

int g_stdoutError = 0;  // the reason of the first failed flush

}  // namespace

void FlushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && g_stdoutError == 0) g_stdoutError = errno;
}

int FinishStandardOutput(int status) {
    FlushStandardOutput();
    const bool flushed = g_stdoutError == 0;
    int error = g_stdoutError;
    const bool clean = std::ferror(stdout) == 0;
    errno = 0;
    const bool closed = std::fclose(stdout) == 0;
    if (error == 0) error = errno;
    if (flushed && clean && closed) return status;
    std::fprintf(stderr, "lmr: cannot write the standard output%s%s\n", error != 0 ? ": " : "",
                 error != 0 ? std::strerror(error) : "");
    return status == 0 ? 1 : status;
}

OutputFolder::~OutputFolder() {
    if (fd_ >= 0) ::close(fd_);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), error_(std::move(other.error_)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
    }
    return *this;
}

bool OutputFolder::Open(const std::string& path, Create create) {
    if (fd_ >= 0) ::close(fd_);
    path_ = path;
    const char* name = path.empty() ? "." : path.c_str();
    if (create == Create::IfMissing && ::mkdir(name, 0777) != 0 && errno != EEXIST) {
        error_ = "cannot create the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    fd_ = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        error_ = "cannot open the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFolder::Sub(const std::string& name, OutputFolder& sub) const {
    const std::string path = Joined(path_, name);
    if (fd_ < 0 || !OneLevel(name)) {
        error_ = "cannot make the folder " + path + ": not one name in an open folder";
        return false;
    }
    if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST) {
        error_ = "cannot create the folder " + path + ": " + std::strerror(errno);
        return false;
    }
    const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        struct stat st {};
        const char* what = ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? NotRegular(st.st_mode) : nullptr;
        if (what == nullptr || S_ISDIR(st.st_mode)) what = nullptr;
        error_ = "cannot open the folder " + path + ": " +
                 (what != nullptr ? std::string(what) + " is there; refused" : std::string(std::strerror(error)));
        return false;
    }
    sub = OutputFolder();
    sub.fd_ = fd;
    sub.path_ = path;
    return true;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Create(const std::string& path) {
    Abandon();
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    display_ = path;
    OutputFolder parent;
    if (!parent.Open(folder, OutputFolder::Create::No)) {
        error_ = "cannot write " + path + ": " + parent.Error();
        failed_ = true;
        return false;
    }
    return CreateIn(parent.Fd(), name);
}

bool OutputFile::Create(const OutputFolder& folder, const std::string& name) {
    Abandon();
    display_ = Joined(folder.Path(), name);
    return CreateIn(folder.Fd(), name);
}

bool OutputFile::CreateIn(int folderFd, const std::string& name) {
    failed_ = false;
    error_.clear();
    if (!OneLevel(name)) return Fail("not a file name", 0);
    folderFd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (folderFd_ < 0) return Fail("cannot open its folder", errno);
    name_ = name;
    struct stat st {};
    if (::fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const char* what = NotRegular(st.st_mode)) {
            error_ = "cannot write " + display_ + ": " + what + " is there; refused";
            failed_ = true;
            return false;
        }
    } else if (errno != ENOENT) {
        return Fail("", errno);
    }
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temporary_ = "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        fd_ = ::openat(folderFd_, temporary_.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        return Fail("", errno);
    }
    buffer_.reserve(kBufferSize);
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (failed_ || fd_ < 0) return false;
    const auto* bytes = static_cast<const char*>(data);
    if (buffer_.size() + size > kBufferSize && !Flush()) return false;
    if (size >= kBufferSize) {
        buffer_.assign(bytes, size);
        return Flush();
    }
    buffer_.append(bytes, size);
    return true;
}

bool OutputFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return Fail("", EAGAIN);
        if (n <= 0) return Fail("", n < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::Commit() {
    if (failed_ || fd_ < 0) {
        if (!failed_) Fail("the file is not open", EBADF);
        return false;
    }
    if (!Flush()) return false;
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return Fail("", errno);
    // Checked again: what stands at the name may have changed since Create.
    struct stat st {};
    if (::fstatat(folderFd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (const char* what = NotRegular(st.st_mode)) {
            const std::string why = std::string(what) + " is there; refused";
            Abandon();
            error_ = "cannot write " + display_ + ": " + why;
            failed_ = true;
            return false;
        }
    }
    if (::renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0) return Fail("", errno);
    temporary_.clear();
    ::close(std::exchange(folderFd_, -1));
    return true;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (folderFd_ >= 0) {
        if (!temporary_.empty()) ::unlinkat(folderFd_, temporary_.c_str(), 0);
        ::close(std::exchange(folderFd_, -1));
    }
    temporary_.clear();
    buffer_.clear();
}

bool OutputFile::Fail(const char* what, int error) {
    const std::string reason = *what != '\0' ? std::string(what) + (error != 0 ? std::string(": ") + std::strerror(error) : "")
                                             : std::string(std::strerror(error));
    error_ = "cannot write " + display_ + ": " + reason;
    failed_ = true;
    Abandon();
    return false;
}

bool WriteWholeFile(const std::string& path, std::string_view text, std::string& error) {
    OutputFile file;
    if (file.Create(path) && file.Write(text) && file.Commit()) return true;
    error = file.Error();
    return false;
}

}  // namespace Corvane::Lumera::Tool
