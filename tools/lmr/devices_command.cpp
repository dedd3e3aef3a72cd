// `lmr devices [--json]`: the USB serial bridges present, as the system shows them, without
// opening any.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "lumera/files/display_text.h"
#include "lumera/files/json_value.h"
#include "lumera/Instrument.h"

namespace Corvane::Lumera::Tool {
namespace {

using Service::DeviceInfo;
using Service::EDeviceError;

// Empty text becomes a default JsonValue and not an empty string, so a reader can tell a value
// that is absent.
JsonValue TextOrNull(const std::string& text) { return text.empty() ? JsonValue() : JsonValue(text); }

// Sets the same keys for each device, whatever is known about it, so a reader need not test
// whether a key exists. "can_open" and "problem" both follow from Access and so cannot contradict
// each other. A negative latency timer means it is not known and is not written as a number.
JsonValue DeviceJson(const DeviceInfo& d) {
    JsonValue item = JsonValue::MakeObject();
    item.Set("path", d.Path)
        .Set("by_id", TextOrNull(d.ById))
        .Set("vendor_id", d.VendorId)
        .Set("product_id", d.ProductId)
        .Set("serial", TextOrNull(d.SerialNumber))
        .Set("product", TextOrNull(d.Product))
        .Set("manufacturer", TextOrNull(d.Manufacturer))
        .Set("can_open", d.Access == EDeviceError::None)
        .Set("problem", d.Access == EDeviceError::None ? JsonValue() : JsonValue(ToString(d.Access)))
        .Set("problem_text", TextOrNull(d.AccessText))
        .Set("held", d.Held)
        .Set("held_by", TextOrNull(d.HeldBy))
        .Set("latency_timer_ms", d.LatencyTimerMs < 0 ? JsonValue() : JsonValue(d.LatencyTimerMs));
    return item;
}

// The text as DisplayText shows it (USB descriptors and process names are outside text), or the
// fallback when empty.
std::string Or(const std::string& text, const char* fallback) { return text.empty() ? fallback : DisplayText(text); }

// Outside text goes through DisplayText, directly or by way of Or, before it is printed. The
// temporary strings behind c_str() live until their printf call ends, so they need no names of
// their own.
void PrintText(const std::vector<DeviceInfo>& devices) {
    if (devices.empty()) {
        std::printf("no USB serial bridge (USB vendor 0403) found\n");
        return;
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const DeviceInfo& d = devices[i];
        if (i > 0) std::printf("\n");
        // Only the first device in the list is marked as the default, so the list must be printed
        // in the order it was received.
        std::printf("%s  %s:%s%s\n", DisplayText(d.Path).c_str(), DisplayText(d.VendorId).c_str(),
                    DisplayText(d.ProductId).c_str(),
                    i == 0 ? "  (the one lmr takes without --device)" : "");
        std::printf("  by-id          %s\n", Or(d.ById, "-").c_str());
        std::printf("  serial number  %s\n", Or(d.SerialNumber, "-").c_str());
        std::printf("  product        %s\n", Or(d.Product, "-").c_str());
        std::printf("  manufacturer   %s\n", Or(d.Manufacturer, "-").c_str());
        if (d.LatencyTimerMs < 0)
            std::printf("  latency timer  not shown\n");
        else
            std::printf("  latency timer  %d ms\n", d.LatencyTimerMs);
        std::printf("  can open       %s\n", d.Access == EDeviceError::None ? "yes" : ("no: " + DisplayText(d.AccessText)).c_str());
        // A device can be held without its holder being known; the line then reads "yes, by
        // another process".
        std::printf("  held           %s\n", !d.Held ? "no" : ("yes, by " + Or(d.HeldBy, "another process")).c_str());
    }
}

}  // namespace

void AddDevicesCommand(CLI::App& app, int& exitCode) {
    // The callback runs during the parse, after this function has returned. The shared pointer,
    // copied into the lambda, keeps the flag alive until then; exitCode is held by reference and
    // must outlive the parse.
    auto json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "devices", "List the USB serial bridges: by-id path, USB ids and strings, access, latency timer");
    cmd->add_flag("--json", *json, "Print the list as one JSON array");
    cmd->callback([&exitCode, json] {
        const std::vector<DeviceInfo> devices = Instrument::Devices();
        if (*json) {
            // Without devices this prints an empty array, so the output stays valid JSON, unlike
            // the sentence PrintText writes.
            JsonValue all = JsonValue::MakeArray();
            for (const DeviceInfo& d : devices) all.Push(DeviceJson(d));
            const std::string text = all.Write(2) + "\n";
            std::fwrite(text.data(), 1, text.size(), stdout);
        } else {
            PrintText(devices);
        }
        // Finding no device, or one that cannot be opened, is still a successful listing.
        exitCode = 0;
    });
}

}  // namespace Corvane::Lumera::Tool
