// LMRService: the device, as the platform layer saw it.
#include "lumera/Device.h"
#include "lumera/LMRService.h"
#include "link/link_state.h"
#include "service/default_service.h"
#include "link/read_piece.h"
#include "platform/device_discovery.h"
#include "platform/device_status.h"

namespace Corvane::Lumera::Service {

std::string ToString(EDeviceError e) {
    switch (e) {
    case EDeviceError::None: return "None";
    case EDeviceError::NotPresent: return "NotPresent";
    case EDeviceError::PermissionDenied: return "PermissionDenied";
    case EDeviceError::Busy: return "Busy";
    case EDeviceError::NotATerminal: return "NotATerminal";
    case EDeviceError::Failed: return "Failed";
    }
    return "EDeviceError(" + std::to_string(static_cast<int32_t>(e)) + ")";
}

EDeviceError LMRService::DeviceError() { return CurrentDeviceStatus().problem; }

std::string LMRService::DeviceErrorText() { return CurrentDeviceStatus().problemText; }

int32_t LMRService::LatencyTimer() { return CurrentDeviceStatus().latencyMs; }

int32_t LMRService::ReadPieceSize() {
    const int32_t maxData = CurrentMaxData(Link());
    return UsablePacketLength(maxData) ? CurrentReadPiece(maxData) : 0;
}

std::vector<DeviceInfo> LMRService::Devices() {
    std::vector<DeviceInfo> devices;
    for (BridgeInfo& bridge : ListBridges()) {
        DeviceInfo info;
        info.Path = std::move(bridge.path);
        info.ById = std::move(bridge.byId);
        info.VendorId = std::move(bridge.vendorId);
        info.ProductId = std::move(bridge.productId);
        info.SerialNumber = std::move(bridge.serial);
        info.Product = std::move(bridge.product);
        info.Manufacturer = std::move(bridge.manufacturer);
        info.LatencyTimerMs = bridge.latencyMs;
        info.Access = bridge.problem;
        info.AccessText = std::move(bridge.problemText);
        info.Held = bridge.held;
        info.HeldBy = std::move(bridge.holder);
        devices.push_back(std::move(info));
    }
    return devices;
}

}  // namespace Corvane::Lumera::Service
