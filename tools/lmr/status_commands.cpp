// `lmr status` and `lmr set-clock`.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "exit_status.h"
#include "json_output.h"
#include "lumera/files/display_text.h"
#include "lumera/LMRService.h"

namespace Corvane::Lumera::Tool {
namespace {

using Service::LMRService;

JsonValue StatusJson() {
    const auto ident = LMRService::Ident();
    JsonValue instrument = JsonValue::MakeObject();
    instrument.Set("hardware", ident->HardwareName())
        .Set("hardware_version", ident->HardwareVersion())
        .Set("firmware", ident->FirmwareName())
        .Set("firmware_version", ident->FirmwareVersion())
        .Set("serial_number", ident->SerialNumber());
    JsonValue battery = JsonValue::MakeObject();
    battery.Set("charge", LMRService::BatCarga()).Set("voltage", LMRService::BatTension());
    const int32_t latency = LMRService::LatencyTimer();
    JsonValue status = JsonValue::MakeObject();
    status.Set("instrument", std::move(instrument))
        .Set("battery", std::move(battery))
        .Set("clock", IsoUtc(LMRService::Fecha()))
        .Set("latency_timer_ms", latency < 0 ? JsonValue() : JsonValue(latency))
        .Set("read_piece_bytes", LMRService::ReadPieceSize());
    return status;
}

int Status(const Options& options, bool json) {
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    if (json) {
        PrintJson(StatusJson());
        return kExitOk;
    }
    const auto ident = LMRService::Ident();
    std::printf("instrument      %s, hardware version %d\n", DisplayText(ident->HardwareName()).c_str(),
                ident->HardwareVersion());
    std::printf("firmware        %s, version %d\n", DisplayText(ident->FirmwareName()).c_str(),
                ident->FirmwareVersion());
    std::printf("serial number   %d\n", ident->SerialNumber());
    std::printf("battery         charge %d, voltage %d (instrument units)\n", LMRService::BatCarga(),
                LMRService::BatTension());
    std::printf("clock           %s\n", LMRService::Fecha().ToString().c_str());
    const int32_t latency = LMRService::LatencyTimer();
    if (latency < 0)
        std::printf("latency timer   not shown by the system (no USB bridge)\n");
    else
        std::printf("latency timer   %d ms\n", latency);
    std::printf("read pieces     %d bytes\n", LMRService::ReadPieceSize());
    return kExitOk;
}

int SetClock(const Options& options) {
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    if (!LMRService::AjustarFecha()) {
        std::fprintf(stderr, "lmr: the instrument did not accept the clock\n");
        return 1;
    }
    std::printf("instrument clock set to the computer's UTC time\n");
    return 0;
}

}  // namespace

void AddStatusCommands(CLI::App& app, const Options& options, int& exitCode) {
    auto json = std::make_shared<bool>(false);
    auto* status = app.add_subcommand("status", "Connect and print the instrument's identity, battery and clock");
    status->add_flag("--json", *json, "Print them as one JSON object (the clock in UTC, ISO 8601)");
    status->callback([&options, &exitCode, json] { exitCode = Status(options, *json); });
    app.add_subcommand("set-clock", "Set the instrument clock to the computer's UTC time")
        ->callback([&] { exitCode = SetClock(options); });
}

}  // namespace Corvane::Lumera::Tool
