// The output file as every system has it: the checks of names, the buffer, the failure and its
// message; what opens, writes and renames is the backend's (posix/ and win32/output_file.cpp),
// and what the two halves share is output_file_system.h.
#include "lumera/files/output_file.h"

#include <cstring>

#include "platform/output_file_system.h"

namespace Corvane::Lumera {

namespace OutputSystem {

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('\0') == std::string_view::npos &&
           name.find_first_of(NotInName()) == std::string_view::npos;
}

std::string Joined(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (Separators().find(folder.back()) != std::string_view::npos) return folder + name;
    return folder + Separator() + name;
}

std::size_t FolderLength(std::string_view path) {
    const std::size_t last = path.find_last_of(Separators());
    if (last == std::string_view::npos) return 0;
    return last == 0 ? 1 : last;
}

}  // namespace OutputSystem

using namespace OutputSystem;

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Reset() {
    Discard();
    failed_ = false;
    what_ = nullptr;
    error_ = 0;
    used_ = 0;
    position_ = 0;
    name_[0] = '\0';
    display_.clear();
    message_.clear();
    digest_[0] = '\0';
    hashing_ = false;
}

bool OutputFile::OpenNamed(const char* path, Mode mode, Unfinished unfinished) {
    return Open(path, FolderLength(path), mode, Folders::Existing, unfinished);
}

bool OutputFile::Create(const std::string& path) {
    if (fd_ >= 0) return false;
    Reset();
    const std::size_t last = path.find_last_of(Separators());
    const std::string folder = path.substr(0, FolderLength(path));
    const std::string name = last == std::string::npos ? path : path.substr(last + 1);
    OutputFolder parent;
    if (!parent.Open(folder, OutputFolder::Create::No)) {
        display_ = path;
        message_ = "cannot write " + path + ": " + parent.Error();
        failed_ = true;
        return false;
    }
    return CreateIn(parent, name, path);
}

bool OutputFile::Create(const OutputFolder& folder, const std::string& name) {
    if (fd_ >= 0) return false;
    return CreateIn(folder, name, Joined(folder.Path(), name));
}

bool OutputFile::CreateIn(const OutputFolder& folder, const std::string& name,
                          const std::string& display) {
    Reset();
    display_ = display;
    if (!PlainName(name)) return Fail("not a file name", 0);
    if (name.size() >= sizeof name_) return Fail(nullptr, NameTooLong());
    std::memcpy(name_, name.c_str(), name.size() + 1);
    int error = 0;
    const int copy = DuplicateFolder(folder.Fd(), error);
    if (copy < 0) return Fail("cannot open its folder", error);
    return OpenIn(copy, Mode::Write, true, true);
}

void OutputFile::HashContent() {
    hash_ = Sha256();
    hashing_ = true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size > kBufferSize - used_) {
        if (!Flush()) return false;
        if (size > kBufferSize) {
            if (!WriteOut(bytes, size)) return false;
            position_ += size;
            return true;
        }
    }
    std::memcpy(buffer_ + used_, bytes, size);
    used_ += size;
    position_ += size;
    return true;
}

bool OutputFile::Flush() {
    if (used_ == 0) return true;
    const std::size_t used = used_;
    used_ = 0;
    return WriteOut(buffer_, used);
}

bool OutputFile::Fail(const char* what, int error) {
    if (!failed_) {
        what_ = what;
        error_ = error;
    }
    failed_ = true;
    Discard();
    return false;
}

std::string OutputFile::Error() const {
    if (!message_.empty()) return message_;
    if (!failed_) return std::string();
    std::string reason;
    if (what_ != nullptr) {
        reason = what_;
        if (error_ != 0) reason += ": " + ErrorText(error_);
    } else {
        reason = ErrorText(error_ != 0 ? error_ : WriteFault());
    }
    return "cannot write " + Path() + ": " + reason;
}

std::string OutputFile::Path() const { return display_.empty() ? std::string(name_) : display_; }

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
    OutputFile file;
    if (file.Create(path) && file.Write(bytes) && file.Close()) return true;
    error = file.Error();
    return false;
}

}  // namespace Corvane::Lumera
