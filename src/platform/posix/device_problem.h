// Device problems from the errno values of open(), and the sentence that tells the user the
// remedy.
#pragma once

#include <string>

#include "platform/device_problem.h"

namespace Corvane::Lumera {

// The problem an errno value of open() stands for.
DeviceProblem ProblemOfError(int error);

// One sentence for the user: the device, what is wrong, and what to do. `error` is the errno
// value behind it (0 when there is none). For a refused permission it names the group that owns
// the device and the two remedies; for a device held by another process it names that process
// when the kernel's lock table shows it.
std::string DescribeProblem(DeviceProblem problem, const std::string& path, int error);

// The process (as "process 1234 (lmr)") holding an flock on the file at `path`, from
// /proc/locks; "" when no process holds one, or the table does not show it.
std::string LockHolder(const std::string& path);

}  // namespace Corvane::Lumera
