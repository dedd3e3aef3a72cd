// lmr on Windows: the console's Ctrl-C and Ctrl-Break, the wide command line, UTF-8 output.
#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <atomic>

#include "console.h"
#include "job_support.h"

namespace Corvane::Lumera::Tool {
namespace {

std::atomic<bool> g_interrupted{false};
std::atomic<CancelToken*> g_token{nullptr};

std::string Utf8(const wchar_t* text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.pop_back();  // the terminating NUL
    return out;
}

// The first Ctrl-C (or Ctrl-Break, or the console closing) asks for the cancel; a second one is
// left to the next handler, the system's, which ends lmr at once.
BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_interrupted.exchange(true)) return FALSE;
        if (CancelToken* token = g_token.load()) token->Cancel();
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

std::vector<std::string> PrepareProcess(int argc, char** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    // argv is in the ANSI code page, which may lack characters of a name: the wide command line
    // has them all.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr || count != argc) {
        if (wide != nullptr) ::LocalFree(wide);
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

const char* LatencyRemedy() {
    return "set it to 1 in the Device Manager (the port's Properties, Port Settings, Advanced, "
           "Latency Timer)";
}

struct InterruptCancels::Saved {};

InterruptCancels::InterruptCancels(CancelToken& token) : saved_(new Saved) {
    token.Reset();
    g_token.store(&token);
    g_interrupted.store(false);
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptCancels::~InterruptCancels() {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    g_token.store(nullptr);
    delete saved_;
}

bool InterruptCancels::Interrupted() { return g_interrupted.load(); }

}  // namespace Corvane::Lumera::Tool
