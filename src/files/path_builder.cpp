#include "files/path_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/folder_access.h"

namespace Corvane::Lumera {

bool TargetFolderWritable(const JobState& jobs) {
    if (jobs.m_PathCut || ::strnlen(jobs.m_Path, sizeof jobs.m_Path) == sizeof jobs.m_Path) return false;
    return CheckFolderAccess(jobs.m_Path) == FolderAccess::Writable;
}

PathBuilder::PathBuilder(char (&buffer)[kNameCapacity]) : m_Buffer(buffer) { m_Buffer[0] = '\0'; }

bool PathBuilder::Append(const char* format, ...) {
    if (!m_Ok) return false;
    const std::size_t room = sizeof m_Buffer - m_Length;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(m_Buffer + m_Length, room, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= room) {
        m_Buffer[m_Length] = '\0';
        m_Ok = false;
        return false;
    }
    m_Length += static_cast<std::size_t>(n);
    return true;
}

bool PathBuilder::AppendTargetFolder(const JobState& jobs) {
    if (jobs.m_PathCut || ::strnlen(jobs.m_Path, sizeof jobs.m_Path) == sizeof jobs.m_Path) {
        m_Ok = false;
        return false;
    }
    if (!Append("%s", jobs.m_Path)) return false;
    m_HostFolder = m_Length;
    return true;
}

}  // namespace Corvane::Lumera
