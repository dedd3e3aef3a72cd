#include "device_link.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace Corvane::Lumera::Sim {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

DeviceLink::DeviceLink() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lmr-sim-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Fail("mkdtemp");
    dir_ = buffer.data();
    path_ = dir_ + "/tty";
}

DeviceLink::~DeviceLink() {
    Remove();
    unlink((dir_ + "/tty.new").c_str());
    rmdir(dir_.c_str());
}

void DeviceLink::PointTo(const std::string& target) {
    const std::string staging = dir_ + "/tty.new";
    unlink(staging.c_str());
    if (symlink(target.c_str(), staging.c_str()) != 0) Fail("symlink");
    if (rename(staging.c_str(), path_.c_str()) != 0) {
        const int saved = errno;
        unlink(staging.c_str());
        errno = saved;
        Fail("rename");
    }
}

void DeviceLink::Remove() { unlink(path_.c_str()); }

}  // namespace Corvane::Lumera::Sim
