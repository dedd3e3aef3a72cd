#include "progress.h"

#include "console.h"

#include <algorithm>
#include <cmath>

namespace Corvane::Lumera::Tool {

Progress::Progress(std::string label, std::FILE* out)
    : label_(std::move(label)), out_(out), terminal_(IsTerminal(out)) {}

void Progress::Update(int32_t percent) {
    std::lock_guard lock(mutex_);
    if (percent == last_) return;
    if (!started_) {
        started_ = std::chrono::steady_clock::now();
        first_ = percent;
    }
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
    const std::string rate = RateAndTimeLeft(first_, last_, std::chrono::steady_clock::now() - *started_);
    std::fprintf(out_, "\r\033[K%s [%s%s] %3d%%%s%s", label_.c_str(),
                 std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(kWidth - filled), '.').c_str(), last_, rate.empty() ? "" : "  ",
                 rate.c_str());
    std::fflush(out_);
    drawn_ = true;
}

namespace {

// "40 s", "7 min 20 s", "2 h 05 min".
std::string Duration(double seconds) {
    const auto s = static_cast<long long>(std::ceil(seconds));
    char text[48];
    if (s < 60)
        std::snprintf(text, sizeof text, "%lld s", s);
    else if (s < 3600)
        std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s % 3600 / 60);
    return text;
}

}  // namespace

std::string RateAndTimeLeft(int32_t from, int32_t percent, std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    if (percent <= from || !(seconds > 0)) return "";
    const double perSecond = (percent - from) / seconds;
    char rate[32];
    if (perSecond >= 1)
        std::snprintf(rate, sizeof rate, "%.1f %%/s", perSecond);
    else
        std::snprintf(rate, sizeof rate, "%.1f %%/min", perSecond * 60);
    const double left = std::max(0, 100 - percent) / perSecond;
    return std::string(rate) + ", " + Duration(left) + " left";
}

}  // namespace Corvane::Lumera::Tool
