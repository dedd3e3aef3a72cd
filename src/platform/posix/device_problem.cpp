/*
 * Turns an errno value into a device problem and a problem into one sentence for the user. A
 * refused permission is explained from the file's mode and group, or from a folder on the way that
 * cannot be searched; a busy device is explained by looking for its lock in /proc/locks. No state
 * is kept between calls: the file system and /proc are read afresh each time, so a sentence
 * describes the moment it is built, which may be later than the failure behind it.
 */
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

// The strings of `entry` point into `buffer`, so the name is copied out before the buffer goes. A
// gid without a group entry is no error to getgrgid_r: it returns 0 and leaves `found` null.
std::string GroupName(gid_t gid) {
    std::vector<char> buffer(4096);
    group entry {};
    group* found = nullptr;
    if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return "";
    return entry.gr_name;
}

// A process that has ended meanwhile has no comm file; the name then stays empty and the caller
// shows the pid alone.
std::string ProcessName(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The first folder on the way to `path` that this user may not search, or "".
std::string UnsearchableFolder(const std::string& path) {
    // The search starts after the leading slash, so "/dev/serial/x" tests "/dev" and then
    // "/dev/serial", never an empty name or the last component.
    std::string::size_type at = path.find('/', 1);
    while (at != std::string::npos) {
        const std::string folder = path.substr(0, at);
        if (::access(folder.c_str(), X_OK) != 0 && errno == EACCES) return folder;
        at = path.find('/', at + 1);
    }
    return "";
}

std::string ModeText(mode_t mode) {
    // The mask drops the file type bits and leaves at most four octal digits, which fit with their
    // NUL: 020620 becomes "0620".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Permission refused: what stands in the way and its remedy. Joining the device's group helps
// only when its mode lets the group read and write and the group is not root's; otherwise the
// udev rule is the remedy.
std::string PermissionText(const std::string& path) {
    const std::string rule =
        std::string("install the udev rule ") + kUdevRule + " and plug the bridge in again";
    struct stat info {};
    // stat() needs no permission on the file itself, only search permission on the folders above
    // it.
    if (::stat(path.c_str(), &info) != 0) {
        const std::string folder = UnsearchableFolder(path);
        if (!folder.empty())
            return path + ": permission denied: this user may not search the folder " + folder;
        return path + ": permission denied; " + rule;
    }
    const std::string group = GroupName(info.st_gid);
    // Both group bits must be set: 0660 leaves 060 and passes, 0620 leaves 020 and does not.
    if ((info.st_mode & 060) == 060 && !group.empty() && group != "root") {
        return path + ": permission denied; add this user to group " + group +
               " (sudo usermod -aG " + group + " $USER, then log in again), or " + rule;
    }
    const std::string named = group.empty() ? "its group" : "group " + group;
    if ((info.st_mode & 060) != 060) {
        return path + ": permission denied: its mode " + ModeText(info.st_mode) + " gives " +
               named + " no read and write access, so joining that group does not help; " + rule;
    }
    return path + ": permission denied: it belongs to " + named + ", which is not one to join; " +
           rule;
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
        // EWOULDBLOCK comes from a non-blocking flock() that another descriptor's lock refuses.
        case EWOULDBLOCK: return DeviceProblem::Busy;
        case ENOTTY:
        case EISDIR: return DeviceProblem::NotATerminal;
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
    // Device 8:17 with inode 612 gives "08:11:612". st_dev is the file system the node lies on,
    // not the device the node stands for.
    std::snprintf(wanted, sizeof wanted, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, file;
        // Only two fields are read at first, because the "->" of a waiter shifts all the later
        // ones by one.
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

// `error` matters only for Busy, where EBUSY adds the exclusive mode, and for Failed, whose text
// comes from strerror().
std::string DescribeProblem(DeviceProblem problem, const std::string& path, int error) {
    switch (problem) {
        case DeviceProblem::None: return "";
        case DeviceProblem::NotPresent: return path + " is not present";
        case DeviceProblem::PermissionDenied: return PermissionText(path);
        case DeviceProblem::Busy: {
            const std::string holder = LockHolder(path);
            if (!holder.empty()) return path + " is in use by " + holder;
            return path + " is in use by another process" +
                   (error == EBUSY ? " (which holds it in exclusive mode)" : "");
        }
        case DeviceProblem::NotATerminal:
            return path + (IsFolder(path) ? " is a folder, not a serial device"
                                          : " is not a terminal (no serial device)");
        case DeviceProblem::Failed: break;
    }
    return path + " cannot be opened: " + std::strerror(error);
}

}  // namespace Corvane::Lumera
