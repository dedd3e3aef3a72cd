// lmr-sim: the simulated instrument as a program of its own. It prints the device path to open
// (one line on standard output) and serves until SIGINT or SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "simulator.h"

namespace {

using Corvane::Lumera::Sim::Simulator;

constexpr const char* kUsage =
    "usage: lmr-sim [--max-data N] [--firmware N] [--clock-offset SECONDS] [--throttle]\n"
    "  --max-data N            piece size the instrument reports (default 502)\n"
    "  --firmware N            firmware version (default 30; below 30 stays at 230400 bit/s)\n"
    "  --clock-offset SECONDS  instrument clock minus the computer's UTC time (default 0)\n"
    "  --throttle              pace the replies as a real wire at the host's bit rate\n";

struct Options {
    std::optional<int16_t> maxData;
    std::optional<int16_t> firmware;
    int64_t clockOffset = 0;
    bool throttle = false;
};

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The options, or nothing after telling what was wrong.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--throttle") {
            options.throttle = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        const bool takesValue = arg == "--max-data" || arg == "--firmware" || arg == "--clock-offset";
        if (!takesValue) {
            std::fprintf(stderr, "lmr-sim: unknown option '%s'\n%s", argv[i], kUsage);
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "lmr-sim: %s needs a value\n", argv[i]);
            return std::nullopt;
        }
        const std::string_view value = argv[++i];
        bool ok = false;
        if (arg == "--clock-offset") {
            const auto n = ParseNumber<int64_t>(value);
            ok = n.has_value();
            if (ok) options.clockOffset = *n;
        } else {
            const auto n = ParseNumber<int16_t>(value);
            ok = n.has_value();
            if (ok) (arg == "--max-data" ? options.maxData : options.firmware) = *n;
        }
        if (!ok) {
            std::fprintf(stderr, "lmr-sim: bad value '%s' for %s\n", argv[i], argv[i - 1]);
            return std::nullopt;
        }
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) return 2;

    // The signals are taken by sigwait below; block them before the serving thread starts so
    // that it inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        Simulator sim;
        auto id = sim.Identity();
        if (options->maxData) id.maxData = *options->maxData;
        if (options->firmware) id.firmwareVersion = *options->firmware;
        sim.SetIdentity(id);
        sim.SetClockOffset(options->clockOffset);
        sim.SetThrottle(options->throttle);
        sim.Start();
        std::printf("%s\n", sim.DevicePath().c_str());
        std::fflush(stdout);

        int signal = 0;
        sigwait(&stopSignals, &signal);
        sim.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lmr-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
