#include "progress.h"

#include <unistd.h>

#include <algorithm>

namespace Corvane::Lumera::Tool {

Progress::Progress(std::string label, std::FILE* out)
    : label_(std::move(label)), out_(out), terminal_(isatty(fileno(out)) != 0) {}

void Progress::Update(int32_t percent) {
    std::lock_guard lock(mutex_);
    if (percent == last_) return;
    // Plain lines (a log, a pipe) only every tenth of the way, and at the end.
    const bool newLine = terminal_ || last_ < 0 || percent / 10 != last_ / 10 || percent >= 100;
    last_ = percent;
    if (newLine) Draw();
}

void Progress::Note(const std::string& line) {
    std::lock_guard lock(mutex_);
    if (terminal_ && drawn_) std::fputs("\r\033[K", out_);
    std::fprintf(out_, "%s\n", line.c_str());
    if (terminal_ && last_ >= 0) Draw();
    std::fflush(out_);
}

void Progress::Finish() {
    std::lock_guard lock(mutex_);
    if (terminal_ && drawn_) std::fputc('\n', out_);
    drawn_ = false;
    std::fflush(out_);
}

void Progress::Draw() {
    if (!terminal_) {
        std::fprintf(out_, "%s %d%%\n", label_.c_str(), last_);
        std::fflush(out_);
        return;
    }
    constexpr int kWidth = 40;
    const int filled = std::clamp(last_, 0, 100) * kWidth / 100;
    std::fprintf(out_, "\r\033[K%s [%s%s] %3d%%", label_.c_str(), std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), last_);
    std::fflush(out_);
    drawn_ = true;
}

}  // namespace Corvane::Lumera::Tool
