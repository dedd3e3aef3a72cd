#include "session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

#include "console.h"
#include "job_support.h"
#include "lumera/LMRService.h"
#include "lumera/files/display_text.h"
#include "simulator.h"

namespace Corvane::Lumera::Tool {

using Service::LMRService;

Session::Session(const Options& options) : options_(options) {}

Session::~Session() {
    if (started_) {
        LMRService::End();
        LMRService::WaitEnded(5000);
    }
    if (sim_) sim_->Stop();
}

namespace {

// With no device named and several bridges present, says which one the service takes (the
// first, in the order Devices lists them) and how to choose another.
void SayWhichBridge() {
    const std::vector<Service::DeviceInfo> devices = LMRService::Devices();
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
void WarnOfSlowLatency() {
    const int32_t latency = LMRService::LatencyTimer();
    if (latency <= 2) return;
    std::fprintf(
        stderr,
        "lmr: warning: the USB bridge's latency timer is %d ms, so every reply waits up to %d ms; "
        "%s\n",
        latency, latency, LatencyRemedy());
}

}  // namespace

bool Session::Connect() {
    // The device: the built-in simulator, --device, else what LUMERA_DEVICE names (Init reads
    // it), else the first FTDI device.
    const char* fromEnvironment = std::getenv("LUMERA_DEVICE");
    const std::string named = options_.sim ? std::string()
                              : !options_.device.empty() ? options_.device
                              : fromEnvironment != nullptr ? fromEnvironment
                                                           : std::string();
    if (options_.sim) {
        sim_ = std::make_unique<Sim::Simulator>();
        try {
            sim_->Start();
        } catch (const std::system_error& e) {
            std::fprintf(stderr, "lmr: no simulator: %s\n", e.what());
            return false;
        }
        LMRService::SetDevicePath(sim_->DevicePath());
    } else if (!options_.device.empty()) {
        LMRService::SetDevicePath(options_.device);
    } else if (named.empty()) {
        SayWhichBridge();
    }
    // A device that is missing, or that cannot be opened, the connection thread tells at once
    // (DeviceError below), also for a serial:NUMBER that names no bridge.
    const std::string where = options_.sim ? "the built-in simulator"
                              : !named.empty() ? named
                                               : "the first USB serial bridge";
    if (!options_.trace.empty()) {
        std::string whyNot;
        if (!LMRService::StartTrace(options_.trace, &whyNot)) {
            std::fprintf(stderr, "lmr: no trace: %s\n", whyNot.c_str());
            return false;
        }
    }
    // Ctrl-C, SIGTERM or SIGHUP ends the wait rather than lmr, so that the session's end closes
    // the device and puts back its terminal settings (a terminal named by mistake, such as
    // /dev/tty, must not stay raw); in place before Init, which opens the device.
    const InterruptCancels interrupts;
    LMRService::Init();
    started_ = true;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int64_t>(options_.waitSeconds * 1000));
    while (!LMRService::Conectado()) {
        if (InterruptCancels::Interrupted()) {
            std::fprintf(stderr, "lmr: interrupted while waiting for the instrument\n");
            return false;
        }
        // A device that cannot be opened is told at once, with its reason: waiting would not
        // change it, and "no answer" would send the user looking in the wrong place.
        if (LMRService::DeviceError() != Service::EDeviceError::None) {
            std::fprintf(stderr, "lmr: cannot open the instrument's device: %s\n",
                         DisplayText(LMRService::DeviceErrorText()).c_str());
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "lmr: no instrument answered on %s within %.1f s\n", DisplayText(where).c_str(),
                         options_.waitSeconds);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    WarnOfSlowLatency();
    return true;
}

}  // namespace Corvane::Lumera::Tool
