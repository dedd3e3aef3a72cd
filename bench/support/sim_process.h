// The simulator as a separate process (lmr-sim), so the benchmark's process CPU time is the
// host side's alone.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "wire_summary.h"

namespace Corvane::Lumera::Bench {

class SimProcess {
public:
    explicit SimProcess(const std::vector<std::string>& args = {});
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& DevicePath() const { return path_; }
    // With --bridge, the system tree lmr-sim laid out (its second line); "" otherwise.
    const std::string& SystemRoot() const { return root_; }

    // What the transactions served so far put on the wire, as the simulator counts them (nothing
    // when it does not answer). The difference of two summaries is a job's own.
    std::optional<Sim::WireSummary> Wire();
    // The CPU time the simulator's threads have used so far, in seconds.
    double CpuSeconds() const;

private:
    pid_t pid_ = -1;
    std::FILE* out_ = nullptr;  // the simulator's standard output
    std::string path_;
    std::string root_;
};

// Opens device 0 (pointed at the simulator) with the link's settings, as the connection engine
// does; with `fast`, also switches both ends to 3,000,000 bit/s. Returns false on failure.
bool OpenLink(const std::string& path, bool fast);
void CloseLink();

}  // namespace Corvane::Lumera::Bench
