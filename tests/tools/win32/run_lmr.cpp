// RunLmr on Windows: CreateProcessW with the arguments quoted as CommandLineToArgvW splits them,
// standard output and error on pipes read by a thread each, so a child that fills one never waits
// on the other. What it prints is read as text, each CRLF as the LF it stands for (a Windows
// program's standard output is a text stream); a file it writes itself is compared as it is.
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "tools/run_lmr.h"

namespace Corvane::Lumera::Testing {
namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before a quote
// (and before the closing quote) doubled.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// A handle the child inherits as standard output or error: a new file at `path`, or the write end
// of a new pipe whose read end (not inherited) goes to `readEnd`.
HANDLE ChildOutput(const std::string& path, HANDLE* readEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    *readEnd = nullptr;
    if (!path.empty()) {
        return ::CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE write = nullptr;
    if (!::CreatePipe(readEnd, &write, &inherit, 0)) return INVALID_HANDLE_VALUE;
    ::SetHandleInformation(*readEnd, HANDLE_FLAG_INHERIT, 0);
    return write;
}

void Drain(HANDLE pipe, std::string* sink) {
    char buffer[65536];
    DWORD n = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink->append(buffer, n);
}

std::string TextOf(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    return text;
}

}  // namespace

LmrRun RunLmr(const std::vector<std::string>& args, const std::string& stdoutPath,
              const std::string& stderrPath) {
    LmrRun run;
    HANDLE outRead = nullptr, errRead = nullptr;
    HANDLE out = ChildOutput(stdoutPath, &outRead);
    HANDLE err = ChildOutput(stderrPath, &errRead);
    if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
        for (HANDLE h : {out, err, outRead, errRead}) {
            if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
        }
        return run;
    }
    const std::wstring program = Wide(LMR_PROGRAM);
    std::wstring line;
    AppendQuoted(line, program);
    for (const std::string& a : args) {
        line += L' ';
        AppendQuoted(line, Wide(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION child{};
    const bool started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, nullptr, &startup, &child);
    const DWORD startError = started ? 0 : ::GetLastError();
    ::CloseHandle(out);
    ::CloseHandle(err);
    std::thread outReader, errReader;
    if (outRead != nullptr) outReader = std::thread(Drain, outRead, &run.out);
    if (errRead != nullptr) errReader = std::thread(Drain, errRead, &run.err);
    if (outReader.joinable()) outReader.join();
    if (errReader.joinable()) errReader.join();
    if (outRead != nullptr) ::CloseHandle(outRead);
    if (errRead != nullptr) ::CloseHandle(errRead);
    run.out = TextOf(run.out);
    run.err = TextOf(run.err);
    if (!started) {
        // A test that fails on it says why rather than only that the status is -1.
        run.err += "RunLmr: CreateProcessW failed, error " + std::to_string(startError) + "\n";
        return run;
    }
    ::WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(child.hProcess, &code)) run.status = static_cast<int>(code);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    return run;
}

}  // namespace Corvane::Lumera::Testing
