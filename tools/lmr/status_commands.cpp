// `lmr status` and `lmr set-clock`.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "exit_status.h"
#include "json_output.h"
#include "lumera/files/display_text.h"

namespace Corvane::Lumera::Tool {
namespace {

JsonValue StatusJson(const InstrumentStatus& s) {
    JsonValue instrument = JsonValue::MakeObject();
    instrument.Set("hardware", s.hardwareName)
        .Set("hardware_version", s.hardwareVersion)
        .Set("firmware", s.firmwareName)
        .Set("firmware_version", s.firmwareVersion)
        .Set("serial_number", s.serialNumber);
    JsonValue battery = JsonValue::MakeObject();
    battery.Set("charge", s.batteryCharge).Set("voltage", s.batteryVoltage);
    JsonValue status = JsonValue::MakeObject();
    status.Set("instrument", std::move(instrument))
        .Set("battery", std::move(battery))
        .Set("clock", IsoUtc(s.clock))
        .Set("latency_timer_ms", s.latencyTimerMs < 0 ? JsonValue() : JsonValue(s.latencyTimerMs))
        .Set("read_piece_bytes", s.readPieceBytes);
    return status;
}

int Status(const Options& options, bool json) {
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    const InstrumentStatus s = session.instrument().Status();
    if (json) {
        PrintJson(StatusJson(s));
        return kExitOk;
    }
    std::printf("instrument      %s, hardware version %d\n", DisplayText(s.hardwareName).c_str(), s.hardwareVersion);
    std::printf("firmware        %s, version %d\n", DisplayText(s.firmwareName).c_str(), s.firmwareVersion);
    std::printf("serial number   %d\n", s.serialNumber);
    std::printf("battery         charge %d, voltage %d (instrument units)\n", s.batteryCharge, s.batteryVoltage);
    std::printf("clock           %s\n", s.clock.ToString().c_str());
    if (s.latencyTimerMs < 0)
        std::printf("latency timer   not shown by the system (no USB bridge)\n");
    else
        std::printf("latency timer   %d ms\n", s.latencyTimerMs);
    std::printf("read pieces     %d bytes\n", s.readPieceBytes);
    return kExitOk;
}

int SetClock(const Options& options) {
    Session session(options);
    if (!session.Connect()) return kExitNoInstrument;
    if (session.instrument().SetClock() != Result::Ok) {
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
