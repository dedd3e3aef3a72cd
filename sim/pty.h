// One pseudo-terminal pair: the simulator serves on the master; the host opens the slave.
#pragma once

#include <string>

namespace Corvane::Lumera::Sim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a new pair: the master non-blocking, the slave raw at 230400 bit/s. One slave
    // descriptor stays open here, so the master sees no hang-up when the host closes the slave
    // and opens it again. Throws std::system_error when the system refuses.
    void Open();
    // Closes both ends: the host's descriptors on the slave are hung up (its calls fail).
    void Close();

    bool IsOpen() const { return master_ >= 0; }
    int Master() const { return master_; }
    // The slave's device node, e.g. /dev/pts/7.
    const std::string& SlavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace Corvane::Lumera::Sim
