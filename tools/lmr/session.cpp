#include "session.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "console.h"
#include "job_support.h"
#include "lumera/files/display_text.h"
#include "simulator.h"

namespace Corvane::Lumera::Tool {
namespace {

std::atomic<bool> g_traceWhole{true};

}  // namespace

Session::Session(const Options& options) : options_(options) {}

Session::~Session() {
    // The trace ends before the instrument closes, so its last line is checked here.
    if (!options_.trace.empty() && instrument_.StopTrace() == Result::FileFailed) g_traceWhole.store(false);
    instrument_.Close();
    if (sim_) sim_->Stop();
}

bool Session::TraceWhole() { return g_traceWhole.load(); }

namespace {

// With no device named and several bridges present, says which one the service takes (the
// first, in the order Devices lists them) and how to choose another.
void SayWhichBridge() {
    const std::vector<Service::DeviceInfo> devices = Instrument::Devices();
    if (devices.size() < 2) return;
    const Service::DeviceInfo& first = devices.front();
    std::fprintf(stderr, "lmr: %zu USB serial bridges found; using %s%s%s (choose with --device, see lmr devices)\n",
                 devices.size(), DisplayText(first.Path).c_str(),
                 first.SerialNumber.empty() ? "" : ", serial number ",
                 DisplayText(first.SerialNumber).c_str());
}

// The latency timer the connection set: at the driver's default of 16 ms (when this user could
// neither write it nor set the tty's low-latency flag) every reply that ends in a partly filled
// USB packet waits that long, which makes a long upload several times slower.
void WarnOfSlowLatency(const InstrumentStatus& status) {
    const int32_t latency = status.latencyTimerMs;
    if (latency <= 2) return;
    std::fprintf(
        stderr,
        "lmr: warning: the USB bridge's latency timer is %d ms, so every reply waits up to %d ms; "
        "%s\n",
        latency, latency, LatencyRemedy());
}

}  // namespace

bool Session::Connect() {
    // The device: the built-in simulator, --device, else what LUMERA_DEVICE names (Open reads
    // it), else the first FTDI device.
    const char* fromEnvironment = std::getenv("LUMERA_DEVICE");
    const std::string named = options_.sim ? std::string()
                              : !options_.device.empty() ? options_.device
                              : fromEnvironment != nullptr ? fromEnvironment
                                                           : std::string();
    std::string device = options_.device;
    if (options_.sim) {
        sim_ = std::make_unique<Sim::Simulator>();
        try {
            sim_->Start();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "lmr: no simulator: %s\n", e.what());
            return false;
        }
        device = sim_->DevicePath();
    } else if (named.empty()) {
        SayWhichBridge();
    }
    const std::string where = options_.sim ? "the built-in simulator"
                              : !named.empty() ? named
                                               : "the first USB serial bridge";
    if (!options_.trace.empty()) {
        std::string whyNot;
        if (instrument_.StartTrace(options_.trace, &whyNot) != Result::Ok) {
            std::fprintf(stderr, "lmr: no trace: %s\n", whyNot.c_str());
            return false;
        }
    }
    // Ctrl-C, SIGTERM or SIGHUP ends the wait rather than lmr, so that the session's end closes
    // the device and puts back its terminal settings (a terminal named by mistake, such as
    // /dev/tty, must not stay raw); in place before Open, which opens the device.
    const InterruptCancels interrupts(cancel_);
    const auto wait = std::chrono::milliseconds(static_cast<int64_t>(options_.waitSeconds * 1000));
    // A device that is missing, or that cannot be opened, Open tells at once, with its reason:
    // waiting would not change it, and "no answer" would send the user looking in the wrong
    // place. So does a serial:NUMBER that names no bridge.
    switch (instrument_.Open(device, wait, cancel_)) {
    case Result::Ok: break;
    case Result::Cancelled:
        std::fprintf(stderr, "lmr: interrupted while waiting for the instrument\n");
        return false;
    case Result::NoAnswer:
        std::fprintf(stderr, "lmr: no instrument answered on %s within %.1f s\n", DisplayText(where).c_str(),
                     options_.waitSeconds);
        return false;
    default:
        std::fprintf(stderr, "lmr: cannot open the instrument's device: %s\n",
                     DisplayText(instrument_.Status().deviceErrorText).c_str());
        return false;
    }
    WarnOfSlowLatency(instrument_.Status());
    return true;
}

}  // namespace Corvane::Lumera::Tool
