// The identity of a connected instrument: an immutable value, a new object per connection,
// shared with the host (a host that keeps one keeps the values of that connection).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Corvane::Lumera::Entity {

class LmrIdent {
public:
    LmrIdent() = default;

    const std::string& HardwareName() const { return hardwareName_; }
    int32_t HardwareVersion() const { return hardwareVersion_; }
    const std::string& FirmwareName() const { return firmwareName_; }
    int32_t FirmwareVersion() const { return firmwareVersion_; }
    int32_t SerialNumber() const { return serialNumber_; }

    // Library-internal: the connection engine fills a new object once, before publishing it.
    void SetHardwareName(std::string v) { hardwareName_ = std::move(v); }
    void SetHardwareVersion(int32_t v) { hardwareVersion_ = v; }
    void SetFirmwareName(std::string v) { firmwareName_ = std::move(v); }
    void SetFirmwareVersion(int32_t v) { firmwareVersion_ = v; }
    void SetSerialNumber(int32_t v) { serialNumber_ = v; }

private:
    std::string hardwareName_;
    int32_t hardwareVersion_ = 0;
    std::string firmwareName_;
    int32_t firmwareVersion_ = 0;
    int32_t serialNumber_ = 0;
};

using LmrIdentPtr = std::shared_ptr<const LmrIdent>;

}  // namespace Corvane::Lumera::Entity
