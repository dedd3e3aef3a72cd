// lumera-host: the smallest host application. It connects to the instrument, prints its
// identity, battery and clock, and uploads its recorder into a folder with a progress line.
//
//   lumera-host [DEVICE [FOLDER]]
//
// DEVICE is the instrument's serial device, such as /dev/ttyUSB0 or the path lmr-sim prints;
// without it (or with "-") the library takes LUMERA_DEVICE from the environment, and without
// that the first FTDI bridge. FOLDER receives the DSF and ODM files (default: recorder). The
// exit status is 0 only when the upload is OK and every file was written.
#include <lumera/LMRService.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

using Corvane::Lumera::Service::EResult;
using Corvane::Lumera::Service::LMRService;

// The library raises events on its own threads; main waits for them here.
std::mutex mutex;
std::condition_variable changed;
bool connected = false;
bool finished = false;

void OnConnected() {
    std::lock_guard<std::mutex> lock(mutex);
    connected = true;
    changed.notify_all();
}

// Raised for every file and record; the line changes only when the percentage does.
void OnProgress(int32_t percent) {
    static int32_t shown = -1;
    if (percent == shown) return;
    shown = percent;
    std::printf("\rupload %3d%%", static_cast<int>(percent));
    std::fflush(stdout);
}

void OnFinish() {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
    changed.notify_all();
}

template <class Predicate>
bool WaitFor(std::chrono::seconds timeout, Predicate done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, done);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string device = argc > 1 ? argv[1] : "-";
    const std::string folder = argc > 2 ? argv[2] : "recorder";
    if (device != "-") LMRService::SetDevicePath(device);

    LMRService::add_OnConnected(LMRService::EventHandler(&OnConnected));
    LMRService::add_OnULFdrProgress(LMRService::ValueHandler(&OnProgress));
    LMRService::add_OnULFdrFinish(LMRService::EventHandler(&OnFinish));
    LMRService::Init();

    int status = 1;
    if (!WaitFor(std::chrono::seconds(10), [] { return connected; })) {
        std::fprintf(stderr, "lumera-host: no instrument within 10 s\n");
    } else if (const auto ident = LMRService::Ident(); ident == nullptr) {
        std::fprintf(stderr, "lumera-host: connected without an identity\n");
    } else {
        std::printf("%s %d, firmware %s %d, serial number %d\n", ident->HardwareName().c_str(),
                    static_cast<int>(ident->HardwareVersion()), ident->FirmwareName().c_str(),
                    static_cast<int>(ident->FirmwareVersion()), static_cast<int>(ident->SerialNumber()));
        std::printf("battery %d, clock %s\n", static_cast<int>(LMRService::BatCarga()),
                    LMRService::Fecha().ToString().c_str());
        if (!LMRService::UpLoadFdrInit(folder)) {
            std::fprintf(stderr, "lumera-host: another job is running\n");
        } else {
            WaitFor(std::chrono::hours(1), [] { return finished; });
            const EResult result = LMRService::UpLoadFdrResultado();
            std::printf("\n%s: %d files into %s, %d errors\n", ToString(result).c_str(),
                        static_cast<int>(LMRService::UpLoadFdrCount()), folder.c_str(),
                        static_cast<int>(LMRService::UpLoadFdrErrorCount()));
            // OK says the job ran to its end; a file that could not be written is counted apart.
            status = result == EResult::OK && LMRService::UpLoadFdrErrorCount() == 0 ? 0 : 1;
        }
    }
    LMRService::End();
    LMRService::WaitEnded(5000);
    return status;
}
