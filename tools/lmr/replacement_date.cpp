/*
 * Maps each use of a date to the library's kind of upload and leaves the range, its wording and
 * the refusal to the library, so no limits are held here. ReadDateOption parses first, checks the
 * range second, and hands out a date when both steps succeed.
 */
#include "replacement_date.h"

#include <cstdio>

#include "lumera/files/display_text.h"
#include "job_support.h"
#include "lumera/UploadDate.h"

namespace Corvane::Lumera::Tool {

namespace {

Service::EUpload UploadOf(DateUse use) {
    return use == DateUse::RouteUpload ? Service::EUpload::Route : Service::EUpload::Recorder;
}

}  // namespace

bool StorableDate(DateTime local, DateUse use) {
    return Service::UploadDateStorable(local, UploadOf(use));
}

std::string StorableRangeText(DateUse use) { return Service::UploadDateRange(UploadOf(use)); }

bool ReadDateOption(const std::string& text, DateUse use, std::optional<DateTime>& date) {
    // Cleared first, so a failed call leaves no earlier date behind.
    date.reset();
    if (text.empty()) return true;
    const std::optional<DateTime> value = ParseDate(text);
    if (!value) {
        std::fprintf(stderr, "lmr: --date wants \"YYYY-MM-DD HH:MM:SS\" (local time), not \"%s\"\n",
                     DisplayText(text).c_str());
        return false;
    }
    if (const std::string refusal = Service::UploadDateRefusal(*value, UploadOf(use));
        !refusal.empty()) {
        std::fprintf(stderr, "lmr: --date %s\n", refusal.c_str());
        return false;
    }
    date = value;
    return true;
}

}  // namespace Corvane::Lumera::Tool
