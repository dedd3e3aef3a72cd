// What the job commands share: the --date text, the computer's local time, a result's name,
// and Ctrl-C (or SIGTERM, SIGHUP) as a request to cancel the running job.
#pragma once

#include <optional>
#include <string>

#include "lumera/DateTime.h"
#include "lumera/Instrument.h"
#include "lumera/Result.h"

namespace Corvane::Lumera::Tool {

// "YYYY-MM-DD HH:MM:SS" as a calendar date and time, or nothing when it is not one (a field out
// of range, which would carry into the next, is refused too).
std::optional<DateTime> ParseDate(const std::string& text);

// The computer's current local date and time.
DateTime LocalNow();

// A job's result by the name lmr has always printed for it ("OK", "ComErr", "FdrEmpty", ...).
std::string ResultWord(Result result);

// While one exists, Ctrl-C, SIGTERM and SIGHUP do not end the program but set `token` (cleared
// when this is made), so the running job or wait ends at its next check with its own clean-up.
// A second of these signals ends the program at once, as the signal would by default.
class InterruptCancels {
public:
    explicit InterruptCancels(CancelToken& token);
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

    // True once Ctrl-C was pressed (or SIGTERM or SIGHUP came) since this object was made.
    static bool Interrupted();

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace Corvane::Lumera::Tool
