// Progress of a job on the terminal: a bar redrawn in place on a terminal, plain lines
// otherwise (one each tenth of the way, so a log stays short).
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace Corvane::Lumera::Tool {

class Progress {
public:
    explicit Progress(std::string label, std::FILE* out = stdout);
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
};

}  // namespace Corvane::Lumera::Tool
