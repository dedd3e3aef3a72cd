// The archive's report, one self-contained HTML page in the style of the upload report: the
// exception report, then per point its trend across uploads with the limits drawn, and its
// latest spectrum over its baseline. No scripts, no links out of the page.
#pragma once

#include <string>

#include "lumera/archive/archive.h"

namespace Corvane::Lumera::Tool {

struct ArchiveReport {
    std::string html;
    std::size_t points = 0;  // points with a trend or a spectrum
    std::size_t plots = 0;
};

ArchiveReport BuildArchiveReport(Archive& archive);

// "2024-05-06T10:00:00Z".
std::string IsoUtc(int64_t unixSeconds);

}  // namespace Corvane::Lumera::Tool
