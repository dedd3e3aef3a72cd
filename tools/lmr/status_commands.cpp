// `lmr status` and `lmr set-clock`.
#include <cstdio>

#include "commands.h"
#include "lumera/files/display_text.h"
#include "lumera/LMRService.h"

namespace Corvane::Lumera::Tool {
namespace {

using Service::LMRService;

int Status(const Options& options) {
    Session session(options);
    if (!session.Connect()) return 2;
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
    return 0;
}

int SetClock(const Options& options) {
    Session session(options);
    if (!session.Connect()) return 2;
    if (!LMRService::AjustarFecha()) {
        std::fprintf(stderr, "lmr: the instrument did not accept the clock\n");
        return 1;
    }
    std::printf("instrument clock set to the computer's UTC time\n");
    return 0;
}

}  // namespace

void AddStatusCommands(CLI::App& app, const Options& options, int& exitCode) {
    app.add_subcommand("status", "Connect and print the instrument's identity, battery and clock")
        ->callback([&] { exitCode = Status(options); });
    app.add_subcommand("set-clock", "Set the instrument clock to the computer's UTC time")
        ->callback([&] { exitCode = SetClock(options); });
}

}  // namespace Corvane::Lumera::Tool
