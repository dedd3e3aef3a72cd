/* A host in C: opens the instrument, shows its identity, battery and clock, and uploads its
 * recorder into a folder with a progress line, then lists the files written. Ctrl-C cancels
 * the upload.
 *
 *   recorder_upload DEVICE FOLDER      DEVICE "" opens the first FTDI bridge
 *
 * FOLDER must exist. Exits with 0 when the upload ended OK with no file failed (or the recorder
 * was empty), 1 otherwise. */
#include "lumera/lumera.h"

#include <signal.h>
#include <stdio.h>

static volatile sig_atomic_t cancelled = 0;

static void on_interrupt(int signal_number) {
    (void)signal_number;
    cancelled = 1;
}

/* On the instrument's job thread; the line changes only when the percentage does. */
static int on_progress(int32_t percent, void* user) {
    int32_t* shown = user;
    if (percent != *shown) {
        *shown = percent;
        fprintf(stderr, "\rupload %3d%%", (int)percent);
        fflush(stderr);
    }
    return 0; /* non-zero would cancel */
}

int main(int argc, char** argv) {
    lumera_instrument* lmr;
    lumera_instrument_status status;
    lumera_job_options options = {0};
    lumera_outcome outcome;
    lumera_result result;
    int32_t shown = -1;
    char why[512];
    size_t i;

    if (argc != 3) {
        fprintf(stderr, "usage: %s DEVICE FOLDER\n", argv[0]);
        return 2;
    }
    lmr = lumera_instrument_open(argv[1], 10000, &result, why, sizeof why);
    if (lmr == NULL) {
        fprintf(stderr, "%s: %s\n", lumera_result_name(result), why);
        return 1;
    }
    lumera_instrument_status_get(lmr, &status);
    printf("%s %d, firmware %s %d, serial number %d\n", status.ident.hardware_name,
           (int)status.ident.hardware_version, status.ident.firmware_name,
           (int)status.ident.firmware_version, (int)status.ident.serial_number);
    printf("battery %d / %d, clock %04d-%02d-%02d %02d:%02d:%02d UTC\n", (int)status.battery_charge,
           (int)status.battery_voltage, status.clock.year, status.clock.month, status.clock.day,
           status.clock.hour, status.clock.minute, status.clock.second);
    printf("recorder test: %s\n", lumera_result_name(lumera_instrument_recorder_test(lmr)));

    signal(SIGINT, on_interrupt);
    options.progress = on_progress;
    options.user = &shown;
    options.cancel = &cancelled;
    result = lumera_instrument_recorder_upload(lmr, argv[2], &options, &outcome);
    fprintf(stderr, "\n");
    for (i = 0; i < outcome.file_count; ++i) {
        uint64_t size = 0;
        const char* path = lumera_instrument_file(lmr, i, &size);
        printf("wrote %s (%llu bytes)\n", path, (unsigned long long)size);
    }
    printf("recorder upload: %s, %d files, %d failed\n", lumera_result_name(result),
           (int)outcome.files_attempted, (int)outcome.files_failed);
    lumera_instrument_close(lmr);
    return (result == LUMERA_OK || result == LUMERA_FDR_EMPTY) && outcome.files_failed == 0 ? 0 : 1;
}
