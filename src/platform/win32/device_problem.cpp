#include "platform/win32/device_problem.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace Corvane::Lumera {

DeviceProblem ProblemOfWin32Error(unsigned long error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED: return DeviceProblem::NotPresent;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY: return DeviceProblem::Busy;
    default: return DeviceProblem::Failed;
    }
}

std::string DescribeProblem(DeviceProblem problem, const std::string& port, unsigned long error) {
    switch (problem) {
    case DeviceProblem::None: return "";
    case DeviceProblem::NotPresent:
        return port + " is not present (lmr devices lists the bridges' COM ports)";
    case DeviceProblem::PermissionDenied: return port + ": access denied";
    case DeviceProblem::Busy:
        return port + " is in use by another program (a COM port is opened by one at a time)";
    case DeviceProblem::NotATerminal: return port + " is not a serial port";
    case DeviceProblem::Failed: break;
    }
    return port + " cannot be opened: " + Win32::ErrorText(error);
}

}  // namespace Corvane::Lumera
