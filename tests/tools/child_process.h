// A program run in the background with its standard output and error on one pipe, for tests
// that act while it runs: wait for a line, send a signal, collect how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Corvane::Lumera::Testing {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();  // kills one still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // Reads its output until it holds `text` after `from`; false at the deadline or its end.
    bool WaitFor(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds(60'000));
    void Signal(int signal) const;
    // Waits for it to end (reading the rest of its output): the status from waitpid.
    int Wait();
    const std::string& Output() const { return output_; }

private:
    bool ReadSome(int timeoutMs);

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

}  // namespace Corvane::Lumera::Testing
