// The stable device path the simulator publishes: a symbolic link, in a private temporary
// folder, to the slave of its current pseudo-terminal.
#pragma once

#include <string>

namespace Corvane::Lumera::Sim {

class DeviceLink {
public:
    // Creates the private folder ($TMPDIR or /tmp)/lmr-sim-XXXXXX; the link is dir/tty.
    // Throws std::system_error when the folder cannot be made.
    DeviceLink();
    // Removes the link and the folder.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    const std::string& Path() const { return path_; }

    // Makes the link name `target`, atomically: a host opening the path meets either the old
    // target or the new one, never a missing or half-made link. Throws std::system_error.
    void PointTo(const std::string& target);
    // Removes the link: opening the path fails until the next PointTo.
    void Remove();

private:
    std::string dir_;
    std::string path_;
};

}  // namespace Corvane::Lumera::Sim
