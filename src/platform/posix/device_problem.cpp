#include "platform/posix/device_problem.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace Corvane::Lumera {
namespace {

constexpr const char* kUdevRule = "60-lumera.rules";

std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return "";
    return entry.gr_name;
}

std::string ProcessName(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

DeviceProblem ProblemOfError(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR: return DeviceProblem::NotPresent;
        case EACCES:
        case EPERM:
        case EROFS: return DeviceProblem::PermissionDenied;
        case EBUSY:
        case EWOULDBLOCK: return DeviceProblem::Busy;
        case ENOTTY: return DeviceProblem::NotATerminal;
        default: return DeviceProblem::Failed;
    }
}

std::string LockHolder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return "";
    // Lines such as "3: FLOCK  ADVISORY  WRITE 1234 00:05:612 0 EOF": the pid, then the file as
    // major:minor (hexadecimal) of its file system and its inode number. Waiters ("3: -> FLOCK")
    // hold nothing.
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        fields >> number >> kind;
        if (kind == "->" || kind != "FLOCK") continue;
        fields >> mode >> access >> pid >> file;
        if (file != wanted) continue;
        if (pid == std::to_string(::getpid())) continue;  // this process's own lock
        const std::string name = ProcessName(pid);
        return "process " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return "";
}

std::string DescribeProblem(DeviceProblem problem, const std::string& path, int error) {
    switch (problem) {
        case DeviceProblem::None: return "";
        case DeviceProblem::NotPresent: return path + " is not present";
        case DeviceProblem::PermissionDenied: {
            struct stat info {};
            std::string group;
            if (::stat(path.c_str(), &info) == 0) group = GroupName(info.st_gid);
            const std::string named = group.empty() || group == "root" ? "dialout" : group;
            return path + ": permission denied; add this user to group " + named +
                   " (sudo usermod -aG " + named + " $USER, then log in again), or install the udev rule " +
                   kUdevRule + " and plug the bridge in again";
        }
        case DeviceProblem::Busy: {
            const std::string holder = LockHolder(path);
            return path + " is in use by " + (holder.empty() ? "another process" : holder);
        }
        case DeviceProblem::NotATerminal: return path + " is not a terminal (no serial device)";
        case DeviceProblem::Failed: break;
    }
    return path + " cannot be opened: " + std::strerror(error);
}

}  // namespace Corvane::Lumera
