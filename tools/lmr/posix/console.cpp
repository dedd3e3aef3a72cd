// lmr on Linux: signals, terminals.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iterator>

#include "console.h"
#include "job_support.h"

namespace Corvane::Lumera::Tool {
namespace {

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> g_interrupted{false};
std::atomic<CancelToken*> g_token{nullptr};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<CancelToken*>::is_always_lock_free);

// The first signal asks for the cancel; a second one, of any of the three, ends lmr at once as
// that signal's default would.
void OnInterrupt(int signal) {
    if (g_interrupted.exchange(true)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);  // delivered when this handler returns
        return;
    }
    if (CancelToken* token = g_token.load()) token->Cancel();
}

}  // namespace

std::vector<std::string> PrepareProcess(int argc, char** argv) {
    // A file size limit makes a write fail, reported like any other, instead of ending lmr.
    ::signal(SIGXFSZ, SIG_IGN);
    return std::vector<std::string>(argv, argv + argc);
}

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

const char* LatencyRemedy() {
    return "install the udev rule 60-lumera.rules (see the README) to have it set to 1 ms";
}

struct InterruptCancels::Saved {
    struct sigaction actions[std::size(kCancelSignals)]{};
};

InterruptCancels::InterruptCancels(CancelToken& token) : saved_(new Saved) {
    token.Reset();
    g_token.store(&token);
    g_interrupted.store(false);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCancelSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) {
        sigaction(kCancelSignals[i], &action, &saved_->actions[i]);
    }
}

InterruptCancels::~InterruptCancels() {
    for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) {
        sigaction(kCancelSignals[i], &saved_->actions[i], nullptr);
    }
    g_token.store(nullptr);
    delete saved_;
}

bool InterruptCancels::Interrupted() { return g_interrupted.load(); }

}  // namespace Corvane::Lumera::Tool
