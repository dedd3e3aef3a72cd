// lmr-sim: the simulated instrument as a program of its own. It prints the device path to open
// (one line on standard output) and serves until SIGINT or SIGTERM. Each SIGUSR1 prints one more
// line: what the transactions served so far put on the wire (wire_summary.h).
#include <signal.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "recorder_scenarios.h"
#include "simulator.h"
#include "wire_summary.h"

namespace {

using Corvane::Lumera::Sim::RecorderScenario;
using Corvane::Lumera::Sim::Simulator;
using Corvane::Lumera::Sim::FormatWireSummary;
using Corvane::Lumera::Sim::SummariseWire;

constexpr const char* kUsage =
    "usage: lmr-sim [--max-data N] [--firmware N] [--clock-offset SECONDS] [--throttle]\n"
    "               [--recorder empty|builtin|invalid|max|sized:A:R:T] [--recorder-format 10|11]\n"
    "  --max-data N            piece size the instrument reports (default 502)\n"
    "  --firmware N            firmware version (default 30; below 30 stays at 230400 bit/s)\n"
    "  --clock-offset SECONDS  instrument clock minus the computer's UTC time (default 0)\n"
    "  --throttle              pace the replies as a real wire at the host's bit rate\n"
    "  --recorder NAME         recorder contents: empty (default), builtin, invalid, or max\n"
    "                          (512 analyses, 36,000 register records, ten full ODS tests),\n"
    "                          or sized:A:R:T with A largest analyses, R register records and\n"
    "                          T full ODS tests\n"
    "  --recorder-format N     recorder format word, 10 (no ODS area) or 11 (default)\n"
    "Prints the device path to open, then serves until SIGINT or SIGTERM. SIGUSR1 prints a\n"
    "line of what the transactions served so far put on the wire:\n"
    "  transactions=N request_bytes=N reply_bytes=N wire_us=N\n";

struct Options {
    std::optional<int16_t> maxData;
    std::optional<int16_t> firmware;
    int64_t clockOffset = 0;
    bool throttle = false;
    RecorderScenario recorder = RecorderScenario::Empty;
    std::optional<std::array<int, 3>> sizedRecorder;  // analyses, register records, ODS tests
    uint16_t recorderFormat = 11;
};

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "A:R:T": analyses (0 to 512), register records (0 to 36,000), ODS tests (0 to 10).
std::optional<std::array<int, 3>> ParseSized(std::string_view text) {
    std::array<int, 3> sizes{};
    constexpr std::array<int, 3> kMax = {512, 36'000, 10};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::size_t colon = i + 1 < sizes.size() ? text.find(':') : text.size();
        if (colon == std::string_view::npos) return std::nullopt;
        const auto n = ParseNumber<int>(text.substr(0, colon));
        if (!n || *n < 0 || *n > kMax[i]) return std::nullopt;
        sizes[i] = *n;
        text.remove_prefix(std::min(colon + 1, text.size()));
    }
    return sizes;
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
        const bool takesValue = arg == "--max-data" || arg == "--firmware" || arg == "--clock-offset" ||
                                arg == "--recorder" || arg == "--recorder-format";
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
        if (arg == "--recorder" && value.starts_with("sized:")) {
            options.sizedRecorder = ParseSized(value.substr(6));
            ok = options.sizedRecorder.has_value();
        } else if (arg == "--recorder") {
            const auto scenario = Corvane::Lumera::Sim::RecorderScenarioNamed(value);
            ok = scenario.has_value();
            if (ok) options.recorder = *scenario;
        } else if (arg == "--recorder-format") {
            const auto n = ParseNumber<uint16_t>(value);
            ok = n == 10 || n == 11;
            if (ok) options.recorderFormat = *n;
        } else if (arg == "--clock-offset") {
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
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        Simulator sim;
        auto id = sim.Identity();
        if (options->maxData) id.maxData = *options->maxData;
        if (options->firmware) id.firmwareVersion = *options->firmware;
        sim.SetIdentity(id);
        sim.SetClockOffset(options->clockOffset);
        sim.SetThrottle(options->throttle);
        // After the identity: the index's packetCount follows its maxData.
        if (options->sizedRecorder) {
            const auto& [analyses, records, tests] = *options->sizedRecorder;
            auto image = Corvane::Lumera::Sim::SizedRecorder(analyses, records, tests, 3'025);
            image.format = options->recorderFormat;
            Corvane::Lumera::Sim::LoadRecorder(sim.memory(), image);
        } else {
            Corvane::Lumera::Sim::LoadRecorderScenario(sim.memory(), options->recorder, options->recorderFormat);
        }
        sim.Start();
        std::printf("%s\n", sim.DevicePath().c_str());
        std::fflush(stdout);

        for (int signal = 0; sigwait(&signals, &signal) == 0 && signal == SIGUSR1;) {
            std::printf("%s\n", FormatWireSummary(SummariseWire(sim.Log())).c_str());
            std::fflush(stdout);
        }
        sim.Stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lmr-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
