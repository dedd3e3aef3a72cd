// Device problems from the Win32 error codes of CreateFileW, and the sentence that tells the user
// the remedy.
#pragma once

#include <string>

#include "platform/device_problem.h"

namespace Corvane::Lumera {

// The problem a Win32 error code of opening a port stands for. A COM port that another program
// holds refuses with ERROR_ACCESS_DENIED (the port driver's exclusive open) or
// ERROR_SHARING_VIOLATION (the port was opened without sharing): both are Busy.
DeviceProblem ProblemOfWin32Error(unsigned long error);

// One sentence for the user: the port, what is wrong, and what to do. `error` is the Win32 error
// code behind it (0 when there is none).
std::string DescribeProblem(DeviceProblem problem, const std::string& port, unsigned long error);

}  // namespace Corvane::Lumera
