/* A Windows host in C with nothing but lumera.h and the Win32 API, as any C compiler for Windows
 * builds it (no POSIX threads): connects to the instrument, shows its identity, and uploads its
 * recorder into a folder, waiting on Win32 events that the service's handlers set.
 *
 *   win32_recorder_upload COM7 C:\data\upload
 *
 * The folder must exist. Exits with 0 when the upload ended OK with no file failed (or the
 * recorder was empty), 1 otherwise. */
#include <windows.h>

#include <stdio.h>

#include "lumera/lumera.h"

/* Set by the handlers, which run on the service's threads. */
static HANDLE g_connected;
static HANDLE g_finished;

static void on_event(lumera_event event, int32_t a, int32_t b, void* user) {
    (void)user;
    switch (event) {
    case LUMERA_ON_CONNECTED: SetEvent(g_connected); break;
    case LUMERA_ON_UL_FDR_FINISH: SetEvent(g_finished); break;
    case LUMERA_ON_UL_FDR_ANALISIS_INIT: printf("analysis %d of %d\n", (int)a, (int)b); break;
    default: break;
    }
}

static const lumera_event kEvents[] = {LUMERA_ON_CONNECTED, LUMERA_ON_UL_FDR_ANALISIS_INIT,
                                       LUMERA_ON_UL_FDR_FINISH};
#define EVENT_COUNT (sizeof kEvents / sizeof kEvents[0])

int main(int argc, char** argv) {
    lumera_ident ident;
    lumera_result result = LUMERA_COM_ERR;
    int32_t failed = 0;
    size_t i;

    if (argc != 3) {
        fprintf(stderr, "usage: %s COMn FOLDER\n", argv[0]);
        return 2;
    }
    g_connected = CreateEventW(NULL, TRUE, FALSE, NULL);
    g_finished = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (g_connected == NULL || g_finished == NULL) return 1;
    lumera_set_device_path(argv[1]);
    for (i = 0; i < EVENT_COUNT; ++i) lumera_add_handler(kEvents[i], on_event, NULL);
    lumera_init();

    if (WaitForSingleObject(g_connected, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "no instrument answered\n");
    } else {
        lumera_ident_get(&ident);
        printf("%s %d, firmware %s %d, serial number %d\n", ident.hardware_name,
               (int)ident.hardware_version, ident.firmware_name, (int)ident.firmware_version,
               (int)ident.serial_number);
        if (!lumera_recorder_upload(argv[2])) {
            fprintf(stderr, "another job is running\n");
        } else if (WaitForSingleObject(g_finished, 300000) != WAIT_OBJECT_0) {
            fprintf(stderr, "the upload did not finish\n");
        } else {
            result = lumera_recorder_upload_result();
            failed = lumera_recorder_upload_error_count();
            printf("recorder upload: %s, %d files, %d failed\n", lumera_result_name(result),
                   (int)lumera_recorder_upload_count(), (int)failed);
        }
    }

    for (i = 0; i < EVENT_COUNT; ++i) lumera_remove_handler(kEvents[i], on_event, NULL);
    lumera_end();
    lumera_wait_ended(5000);
    CloseHandle(g_connected);
    CloseHandle(g_finished);
    return (result == LUMERA_OK || result == LUMERA_FDR_EMPTY) && failed == 0 ? 0 : 1;
}
