// lmr-sim: the simulated instrument as a program of its own. It prints the device path to open
// (one line on standard output) and serves until SIGINT or SIGTERM. Each SIGUSR1 prints one more
// line: what the transactions served so far put on the wire (wire_summary.h).
#include <signal.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "lumera_version.h"
#include "recorder_scenarios.h"
#include "route_memory.h"
#include "simulator.h"
#include "wire_summary.h"

namespace {

using Corvane::Lumera::Sim::RecorderScenario;
using Corvane::Lumera::Sim::Simulator;
using Corvane::Lumera::Sim::FormatWireSummary;
using Corvane::Lumera::Sim::SummariseWire;

constexpr const char* kFooter =
    "Recorder contents: max holds 512 analyses, 36,000 register records and ten full ODS tests;\n"
    "sized:A:R:T holds A largest analyses (0 to 512), R register records (0 to 36,000) and T\n"
    "full ODS tests (0 to 10).\n\n"
    "Prints the device path to open, then serves until SIGINT or SIGTERM. SIGUSR1 prints a\n"
    "line of what the transactions served so far put on the wire:\n"
    "  transactions=N request_bytes=N reply_bytes=N wire_us=N\n\n"
    "With --bridge it also lays out a system tree under which its pseudo-terminal is that chip\n"
    "(/dev/ttyUSB0, its by-id link, its latency_timer file, which the bridge's timer follows)\n"
    "and prints, as its second line, LUMERA_SYSTEM_ROOT=<the tree>: with that variable set the\n"
    "library finds and tunes it as that bridge. The tree goes when lmr-sim ends.";

// The optionals tell an option that was not given from one given a value. For maxData and
// firmware, main then leaves the simulator's own value in place.
struct Options {
    std::optional<int16_t> maxData;
    std::optional<int16_t> firmware;
    int64_t clockOffset = 0;
    std::optional<uint32_t> measureTime;  // instrument seconds
    bool throttle = false;
    std::optional<Corvane::Lumera::Sim::BridgeSettings> bridge;
    std::string systemRoot;     // where to lay the bridge's system tree; "" for a private one
    bool fixedLatency = false;  // its latency_timer file read-only
    RecorderScenario recorder = RecorderScenario::Empty;
    // When set, main builds the recorder from these sizes and does not look at `recorder`.
    std::optional<std::array<int, 3>> sizedRecorder;  // analyses, register records, ODS tests
    uint16_t recorderFormat = 11;
};

// Reads the whole text as one decimal number. from_chars takes no leading blank or plus sign and
// reports a value too large for T; the test on `end` refuses trailing characters, so "12x" gives
// nothing, as does an empty text.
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
        // The last number takes all the text that is left, so a part too many makes it unreadable:
        // "1:2:3:4" leaves "3:4" for the third, which ParseNumber refuses. A part too few is
        // caught by the missing colon.
        const std::size_t colon = i + 1 < sizes.size() ? text.find(':') : text.size();
        if (colon == std::string_view::npos) return std::nullopt;
        const auto n = ParseNumber<int>(text.substr(0, colon));
        if (!n || *n < 0 || *n > kMax[i]) return std::nullopt;
        sizes[i] = *n;
        // After the last number colon + 1 is one past the end of the text, and remove_prefix must
        // not be given more than the size.
        text.remove_prefix(std::min(colon + 1, text.size()));
    }
    return sizes;
}

// "YYYY-MM-DD HH:MM:SS" (UTC) as instrument time: seconds since 2000-01-01 00:00:00 UTC, from 1
// (0 is the instrument's "not measured") to 2^32 - 1.
std::optional<uint32_t> ParseInstrumentTime(std::string_view text) {
    // With the length fixed at 19 the substr calls below stay inside the text, and each field must
    // fill its width.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const auto year = ParseNumber<int>(text.substr(0, 4));
    const auto month = ParseNumber<unsigned>(text.substr(5, 2));
    const auto day = ParseNumber<unsigned>(text.substr(8, 2));
    const auto hour = ParseNumber<int>(text.substr(11, 2));
    const auto minute = ParseNumber<int>(text.substr(14, 2));
    const auto second = ParseNumber<int>(text.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 ||
        *second > 59)
        return std::nullopt;
    using namespace std::chrono;
    // The std::chrono:: prefixes are needed: the locals year, month, day and seconds hide the
    // types of the same names that the using directive brings in.
    const year_month_day date{std::chrono::year{*year}, std::chrono::month{*month},
                              std::chrono::day{*day}};
    // Refuses days the calendar does not have, such as 2001-02-29 or month 13.
    if (!date.ok()) return std::nullopt;
    // Counted in 64 bits, so a date before 2000 comes out negative instead of wrapping to a
    // valid-looking time. 2000-01-02 00:00:01 gives 86,400 + 1 = 86,401.
    const int64_t seconds =
        duration_cast<std::chrono::seconds>(sys_days{date} - sys_days{2000y / January / 1})
            .count() +
        int64_t{*hour} * 3'600 + int64_t{*minute} * 60 + *second;
    // The first time accepted is 2000-01-01 00:00:01 and the last 2136-02-07 06:28:15.
    if (seconds < 1 || seconds > int64_t{UINT32_MAX}) return std::nullopt;
    return static_cast<uint32_t>(seconds);
}

// Sets the recorder contents from NAME; false when NAME is neither a scenario nor sized:A:R:T.
bool SetRecorder(Options& options, std::string_view name) {
    if (name.starts_with("sized:")) {
        // The text after the six characters of the prefix; bad sizes leave the optional empty,
        // which makes the result false.
        options.sizedRecorder = ParseSized(name.substr(6));
        return options.sizedRecorder.has_value();
    }
    const auto scenario = Corvane::Lumera::Sim::RecorderScenarioNamed(name);
    if (scenario) options.recorder = *scenario;
    return scenario.has_value();
}

// The options; or the exit status when the program ends here: 0 after --help or --version,
// 2 after telling what was wrong.
std::variant<Options, int> ParseOptions(int argc, char** argv) {
    Options options;
    CLI::App app{"lmr-sim: the simulated instrument, serving its protocol on a pseudo-terminal", "lmr-sim"};
    app.set_version_flag("--version", std::string("lmr-sim ") + LUMERA_VERSION_TEXT);
    app.footer(kFooter);
    // These two are parsed into plain locals and copied to the optionals after parsing, only when
    // the option was given, so the zeros here never reach the simulator as defaults.
    int16_t maxData = 0;
    int16_t firmware = 0;
    auto* maxDataOption = app.add_option("--max-data", maxData, "Piece size the instrument reports (default 502)");
    auto* firmwareOption = app.add_option("--firmware", firmware,
                                          "Firmware version (default 30; below 30 the link stays at 230400 bit/s)");
    app.add_option("--clock-offset", options.clockOffset,
                   "Instrument clock minus the computer's UTC time, in seconds")
        ->capture_default_str();
    app.add_option_function<std::string>(
           "--measure-time",
           [&options](const std::string& text) {
               // Runs inside app.parse. The ValidationError thrown for a bad time is a ParseError,
               // so the catch below reports it like any other wrong option.
               options.measureTime = ParseInstrumentTime(text);
               if (!options.measureTime)
                   throw CLI::ValidationError(
                       "--measure-time",
                       "wants \"YYYY-MM-DD HH:MM:SS\" (UTC, 2000 to 2136), not '" + text + "'");
           },
           "Measure each downloaded route as at this instrument time (\"YYYY-MM-DD HH:MM:SS\", "
           "UTC) instead of its clock's: the same route then always uploads with the same dates")
        ->type_name("DATE");
    app.add_flag("--throttle", options.throttle, "Pace the replies as a real wire at the host's bit rate");
    namespace Sim = Corvane::Lumera::Sim;
    std::string bridgeName;
    int latencyMs = Sim::kDefaultLatencyMs;
    auto* bridgeOption =
        app.add_option("--bridge", bridgeName,
                       "Hand replies over as this USB bridge would: ft232r (64-byte packets) or ft232h (512)")
            ->check(CLI::IsMember({std::string(Sim::kFullSpeedBridge.name), std::string(Sim::kHighSpeedBridge.name)}))
            ->type_name("CHIP");
    // Because of needs, giving this option without --bridge is a parse error rather than a setting
    // silently ignored. The same holds for the next two options.
    app.add_option("--latency-timer", latencyMs, "The bridge's latency timer in milliseconds")
        ->check(CLI::Range(Sim::kMinLatencyMs, Sim::kMaxLatencyMs))
        ->needs(bridgeOption)
        ->type_name("MS")
        ->capture_default_str();
    app.add_option("--system-root", options.systemRoot,
                   "Lay the bridge's system tree out in DIR (empty or new) instead of a private folder")
        ->needs(bridgeOption)
        ->type_name("DIR");
    app.add_flag("--latency-fixed", options.fixedLatency,
                 "Make the bridge's latency_timer file read-only (for root too, where the file system allows): "
                 "the timer of a user who can change it neither way")
        ->needs(bridgeOption);
    app.add_option_function<std::string>(
           "--recorder",
           [&options](const std::string& name) {
               if (!SetRecorder(options, name)) throw CLI::ValidationError("--recorder", "bad value '" + name + "'");
           },
           "Recorder contents: empty (default), builtin, invalid, max or sized:A:R:T")
        ->type_name("NAME");
    app.add_option("--recorder-format", options.recorderFormat, "Recorder format word: 10 (no ODS area) or 11")
        ->check(CLI::IsMember({10, 11}))
        ->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 throws for --help and --version too. exit prints the text or the error message and
        // returns 0 for those two.
        const int status = app.exit(e);
        // The library's various error codes all become 2, which keeps 1 for a failure while
        // starting or serving.
        return status == 0 ? 0 : 2;
    }
    if (maxDataOption->count() > 0) options.maxData = maxData;
    if (firmwareOption->count() > 0) options.firmware = firmware;
    // The IsMember check has let only the two bridges' names through, and the dereference of
    // BridgeNamed's result relies on that.
    if (bridgeOption->count() > 0)
        options.bridge = Sim::BridgeSettings{*Sim::BridgeNamed(bridgeName), std::chrono::milliseconds(latencyMs)};
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ParseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    // Points into `parsed`, which must therefore stay alive and unchanged until main returns.
    const Options* options = &std::get<Options>(parsed);

    // The signals are taken by sigwait below; block them before the serving thread starts so
    // that it inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Taken as well, so that a closing terminal ends the program through Stop and the destructors;
    // the default action would kill the process before either ran.
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGUSR1);
    // A signal that arrives during start-up stays pending until sigwait takes it. Several SIGUSR1
    // pending at once count as one, so they print one line.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        Simulator sim;
        // The identity is read, changed and set back, so the fields without an option keep the
        // simulator's values.
        auto id = sim.Identity();
        if (options->maxData) id.maxData = *options->maxData;
        if (options->firmware) id.firmwareVersion = *options->firmware;
        sim.SetIdentity(id);
        sim.SetClockOffset(options->clockOffset);
        sim.route().SetMeasureTime(options->measureTime);
        sim.SetThrottle(options->throttle);
        sim.SetBridge(options->bridge);
        // After the identity: the index's packetCount follows its maxData.
        if (options->sizedRecorder) {
            const auto& [analyses, records, tests] = *options->sizedRecorder;
            auto image = Corvane::Lumera::Sim::SizedRecorder(analyses, records, tests, 3'025);
            // SizedRecorder is not told the format, so it is set on the image before the image is
            // loaded.
            image.format = options->recorderFormat;
            Corvane::Lumera::Sim::LoadRecorder(sim.memory(), image);
        } else {
            Corvane::Lumera::Sim::LoadRecorderScenario(sim.memory(), options->recorder, options->recorderFormat);
        }
        // An empty root stands for no bridge and suppresses the second output line.
        const std::string root =
            options->bridge ? sim.MakeBridgeRoot(options->fixedLatency, options->systemRoot) : std::string();
        sim.Start();
        // Printed only once Start has returned, so a script waiting for this line gets no path
        // when start-up throws.
        std::printf("%s\n", sim.DevicePath().c_str());
        if (!root.empty()) std::printf("LUMERA_SYSTEM_ROOT=%s\n", root.c_str());
        // Standard output is buffered in full when it is a pipe; without the flush a reader would
        // wait for the path until the program ended.
        std::fflush(stdout);

        // SIGUSR1 goes round again; any other signal in the set, or an error from sigwait, ends
        // the loop.
        for (int signal = 0; sigwait(&signals, &signal) == 0 && signal == SIGUSR1;) {
            // The log is not cleared here, so each line gives running totals, not the change since
            // the last one.
            std::printf("%s\n", FormatWireSummary(SummariseWire(sim.Log())).c_str());
            std::fflush(stdout);
        }
        sim.Stop();
    } catch (const std::exception& e) {
        // Goes to standard error, so that standard output carries only the lines a script reads.
        std::fprintf(stderr, "lmr-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
