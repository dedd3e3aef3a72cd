// The C interface's device calls: why the device cannot be opened, its latency timer, and the
// USB serial bridges present.
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "fixed_text.h"
#include "lumera/LMRService.h"
#include "lumera/lumera.h"

using Corvane::Lumera::CInterface::CopyText;
using Corvane::Lumera::Service::DeviceInfo;
using Corvane::Lumera::Service::EDeviceError;
using Corvane::Lumera::Service::LMRService;

namespace {

static_assert(LUMERA_DEVICE_NONE == static_cast<int>(EDeviceError::None));
static_assert(LUMERA_DEVICE_NOT_PRESENT == static_cast<int>(EDeviceError::NotPresent));
static_assert(LUMERA_DEVICE_PERMISSION_DENIED == static_cast<int>(EDeviceError::PermissionDenied));
static_assert(LUMERA_DEVICE_BUSY == static_cast<int>(EDeviceError::Busy));
static_assert(LUMERA_DEVICE_NOT_A_TERMINAL == static_cast<int>(EDeviceError::NotATerminal));
static_assert(LUMERA_DEVICE_FAILED == static_cast<int>(EDeviceError::Failed));

// What a list from lumera_devices owns: its entries and the texts they point into (a deque, so
// that a text never moves once an entry points at it).
struct Storage {
    std::vector<lumera_device_info> entries;
    std::deque<std::string> texts;
    const char* Keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

// The block handed out: the list first, so the list's address is the block's.
struct Block {
    lumera_device_list list;
    Storage* storage;
};
static_assert(std::is_standard_layout_v<Block>);

lumera_device_error ToC(EDeviceError e) { return static_cast<lumera_device_error>(e); }

}  // namespace

extern "C" {

const char* lumera_device_error_name(int error) {
    switch (error) {
    case LUMERA_DEVICE_NONE: return "None";
    case LUMERA_DEVICE_NOT_PRESENT: return "NotPresent";
    case LUMERA_DEVICE_PERMISSION_DENIED: return "PermissionDenied";
    case LUMERA_DEVICE_BUSY: return "Busy";
    case LUMERA_DEVICE_NOT_A_TERMINAL: return "NotATerminal";
    case LUMERA_DEVICE_FAILED: return "Failed";
    default: return "EDeviceError(?)";
    }
}

lumera_device_error lumera_device_error_get(void) { return ToC(LMRService::DeviceError()); }

size_t lumera_device_error_text(char* text, size_t size) {
    try {
        return CopyText(text, size, LMRService::DeviceErrorText());
    } catch (const std::exception&) {
        CopyText(text, size, "");
        return 0;
    }
}

int32_t lumera_latency_timer(void) { return LMRService::LatencyTimer(); }

lumera_device_list* lumera_devices(void) {
    auto* block = static_cast<Block*>(std::calloc(1, sizeof(Block)));
    if (block == nullptr) return nullptr;
    try {
        auto storage = std::make_unique<Storage>();
        const std::vector<DeviceInfo> devices = LMRService::Devices();
        storage->entries.reserve(devices.size());
        for (const DeviceInfo& d : devices) {
            lumera_device_info e{};
            e.path = storage->Keep(d.Path);
            e.by_id = storage->Keep(d.ById);
            e.vendor_id = storage->Keep(d.VendorId);
            e.product_id = storage->Keep(d.ProductId);
            e.serial_number = storage->Keep(d.SerialNumber);
            e.product = storage->Keep(d.Product);
            e.manufacturer = storage->Keep(d.Manufacturer);
            e.latency_timer_ms = d.LatencyTimerMs;
            e.access = ToC(d.Access);
            e.access_text = storage->Keep(d.AccessText);
            e.held = d.Held ? 1 : 0;
            e.held_by = storage->Keep(d.HeldBy);
            storage->entries.push_back(e);
        }
        block->list.count = storage->entries.size();
        block->list.devices = storage->entries.empty() ? nullptr : storage->entries.data();
        block->storage = storage.release();
        return &block->list;
    } catch (const std::exception&) {
        std::free(block);
        return nullptr;
    }
}

void lumera_device_list_free(lumera_device_list* list) {
    if (list == nullptr) return;
    auto* block = reinterpret_cast<Block*>(list);
    delete block->storage;
    std::free(block);
}

}  // extern "C"
