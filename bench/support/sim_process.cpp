#include "support/sim_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "link/connection.h"
#include "link/link_state.h"
#include "link/memory_map.h"
#include "link/protocol.h"
#include "platform/clock.h"
#include "platform/ftdi.h"
#include "service/default_service.h"

#ifndef LUMERA_SIM_PROGRAM
#define LUMERA_SIM_PROGRAM "lmr-sim"
#endif

namespace Corvane::Lumera::Bench {

SimProcess::SimProcess(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        std::string program = LUMERA_SIM_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
    char line[512] = {};
    if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr) {
        if (out_ != nullptr)
            std::fclose(out_);
        else
            close(out[0]);
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("lmr-sim did not start");
    }
    path_ = line;
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r')) path_.pop_back();
    bool bridge = false;
    for (const std::string& a : args) bridge = bridge || a == "--bridge";
    const std::string prefix = "LUMERA_SYSTEM_ROOT=";
    if (bridge && std::fgets(line, sizeof line, out_) != nullptr && std::string(line).rfind(prefix, 0) == 0) {
        root_ = std::string(line).substr(prefix.size());
        while (!root_.empty() && (root_.back() == '\n' || root_.back() == '\r')) root_.pop_back();
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
}

std::optional<Sim::WireSummary> SimProcess::Wire() {
    if (kill(pid_, SIGUSR1) != 0) return std::nullopt;
    char line[512] = {};
    if (std::fgets(line, sizeof line, out_) == nullptr) return std::nullopt;
    return Sim::ParseWireSummary(line);
}

double SimProcess::CpuSeconds() const {
    // The first field of each thread's schedstat: nanoseconds on a CPU.
    double seconds = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        uint64_t ns = 0;
        if (in >> ns) seconds += static_cast<double>(ns) * 1e-9;
    }
    return seconds;
}

bool OpenLink(const std::string& path, bool fast) {
    FtSetDevicePath(path);
    if (!LinkOpen(Link())) return false;
    return !fast || LinkSwitchToFastRate(Link());
}

void CloseLink() { LinkClose(Link()); }

}  // namespace Corvane::Lumera::Bench
