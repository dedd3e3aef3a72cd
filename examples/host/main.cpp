// lumera-host: the smallest host application. It opens the instrument, prints its identity,
// battery and clock, and uploads its recorder into a folder with a progress line.
//
//   lumera-host [DEVICE [FOLDER]]
//
// DEVICE is the instrument's serial device, such as /dev/ttyUSB0 or the path lmr-sim prints;
// without it (or with "-") the library takes LUMERA_DEVICE from the environment, and without
// that the first FTDI bridge. FOLDER receives the DSF and ODM files (default: recorder). The
// exit status is 0 only when the upload is Ok and every file was written.
#include <lumera/Instrument.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace Corvane::Lumera;

// Called on the Instrument's job thread after each piece read; the line changes only when the
// percentage does.
void OnProgress(int32_t percent) {
    static int32_t shown = -1;
    if (percent == shown) return;
    shown = percent;
    std::printf("\rupload %3d%%", static_cast<int>(percent));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string device = argc > 1 ? argv[1] : "-";
    const std::string folder = argc > 2 ? argv[2] : "recorder";

    Instrument instrument;
    const Result opened = instrument.Open(device == "-" ? "" : device, std::chrono::seconds(10));
    if (opened != Result::Ok) {
        const std::string why = instrument.Status().deviceErrorText;
        std::fprintf(stderr, "lumera-host: %s\n", why.empty() ? ResultText(opened) : why.c_str());
        return 1;
    }
    const InstrumentStatus status = instrument.Status();
    std::printf("%s %d, firmware %s %d, serial number %d\n", status.hardwareName.c_str(),
                static_cast<int>(status.hardwareVersion), status.firmwareName.c_str(),
                static_cast<int>(status.firmwareVersion), static_cast<int>(status.serialNumber));
    std::printf("battery %d, clock %s\n", static_cast<int>(status.batteryCharge), status.clock.ToString().c_str());

    JobOptions options;
    options.progress = OnProgress;
    const JobOutcome outcome = instrument.RecorderUpload(folder, options);
    std::printf("\n%s: %d files into %s, %d errors\n", ResultName(outcome.result),
                static_cast<int>(outcome.files.size()), folder.c_str(), static_cast<int>(outcome.filesFailed));
    // Ok says the job ran to its end; a file that could not be written is counted apart.
    return outcome.result == Result::Ok && outcome.filesFailed == 0 ? 0 : 1;
}
