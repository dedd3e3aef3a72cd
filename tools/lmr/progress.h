// Progress of a job on the standard error (the standard output is left to the results): a bar
// redrawn in place on a terminal, with the rate and the time left; plain lines otherwise (one each
// tenth of the way, so a log stays short).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace Corvane::Lumera::Tool {

class Progress {
public:
    explicit Progress(std::string label, std::FILE* out = stderr);
    // A progress figure in percent (figures above 100 are shown as they are).
    void Update(int32_t percent);
    // A line of its own (e.g. "analysis 3 of 12"), keeping the bar below it.
    void Note(const std::string& line);
    // Ends the bar's line.
    void Finish();

private:
    void Draw();

    std::mutex mutex_;
    std::string label_;
    std::FILE* out_;
    bool terminal_;
    int32_t last_ = -1;
    bool drawn_ = false;
    std::optional<std::chrono::steady_clock::time_point> started_;  // at the first figure
    int32_t first_ = 0;                                              // the first figure
};

// The rate and the time left of a job that went from `from` to `percent` done in `elapsed`, from
// its average rate over that time: "2.5 %/s, 40 s left", "12.0 %/min, 7 min 20 s left". Empty
// while it has not moved.
std::string RateAndTimeLeft(int32_t from, int32_t percent, std::chrono::duration<double> elapsed);

}  // namespace Corvane::Lumera::Tool
