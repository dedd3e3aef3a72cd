// The one result type of the job bodies and their stages. A stage returns kOK when it ran to its
// end and the body goes on, and any other result to end the body with it; a body returns its
// result as the plain integer the job engine stores (ResultOf).
#pragma once

#include <cstdint>

#include "lumera/LMRService.h"

namespace Corvane::Lumera {

using JobResult = Service::EResult;

inline constexpr int32_t ResultOf(JobResult r) { return static_cast<int32_t>(r); }

inline constexpr JobResult kOK = JobResult::OK;
inline constexpr JobResult kCancel = JobResult::Cancel;
inline constexpr JobResult kComErr = JobResult::ComErr;
inline constexpr JobResult kVersionErr = JobResult::VersionErr;
inline constexpr JobResult kFileErr = JobResult::FileErr;
inline constexpr JobResult kFileTypeErr = JobResult::FileTypeErr;
inline constexpr JobResult kFdrEmpty = JobResult::FdrEmpty;
inline constexpr JobResult kBusy = JobResult::Busy;

}  // namespace Corvane::Lumera
