/* A small client of the chassis manager: opens a handle, asks a few
 * questions, prints the answers and closes. Written in C against the public
 * header. */

#include <stdio.h>
#include <string.h>

#include "client/hal.h"

/* Passed in milliseconds to every call that takes a timeout. */
#define TIMEOUT_MS 3000

static void report(const char* what, int rc) {
    if (rc != HAL_OK) {
        printf("%-28s failed with status %d\n", what, rc);
    }
}

int main(int argc, char** argv) {
    /* halOpen takes a non-const char pointer, so the default name is kept in a writable array
       rather than passed as a string literal. */
    char name[] = "hal_demo";
    /* An optional first argument replaces the default name that the chassis manager sees. */
    hal_handle* h = halOpen(argc > 1 ? argv[1] : name, TIMEOUT_MS);
    if (h == NULL) {
        fprintf(stderr, "hal_demo: cannot open a handle to the chassis manager\n");
        return 1;
    }
    printf("opened a handle to the chassis manager\n");

    unsigned int type = 0;
    int rc = halGetSystemType(h, &type, TIMEOUT_MS);
    if (rc == HAL_OK) {
        /* The two masks split the value into family and type in the same way as the library's
           cached records. */
        printf("%-28s 0x%08x (family 0x%08x, type %u)\n", "system type:", type, type & 0xFF000000u,
               type & 0xFFFFu);
    }
    /* Prints only on failure, so each query produces either its value line or its status line. */
    report("system type:", rc);

    /* The library copies at most sizeof(id) bytes, its NUL included, so the id can be printed
       directly. */
    char id[64];
    rc = halGetChassisId(h, id, sizeof(id), TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %s\n", "chassis id:", id);
    }
    report("chassis id:", rc);

    unsigned int slot = 0, total = 0;
    rc = halGetChassisSlot(h, &slot, &total, TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %u of %u\n", "chassis slot:", slot, total);
    }
    report("chassis slot:", rc);

    /* Sized to the library's cap, because the returned count never exceeds HAL_MAX_CHASSIS_SLOTS. */
    unsigned int slots[HAL_MAX_CHASSIS_SLOTS];
    unsigned int count = 0;
    rc = halGetChassisAllSlots(h, slots, &count, TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s", "occupied slots:");
        for (unsigned int i = 0; i < count; ++i) {
            printf(" %u", slots[i]);
        }
        printf("\n");
    }
    report("occupied slots:", rc);

    int first = 0, second = 0;
    rc = halAnnunciatorGet(h, 1, &first, &second, TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %d / %d\n", "annunciator LED 1:", first, second);
    }
    report("annunciator LED 1:", rc);

    /* Reads LED 2 of the blade in slot 1; the library sends slot 0 instead when the slot is above
       the highest slot in the open reply. */
    rc = halBladeLedGet(h, 2, &first, &second, 1, TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %d / %d\n", "blade LED 2 of slot 1:", first, second);
    }
    report("blade LED 2 of slot 1:", rc);

    unsigned int present = 0;
    rc = halSFPDetectGet(h, &present, TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %s\n", "SFP module:", present ? "present" : "absent");
    }
    report("SFP module:", rc);

    char owner[16];
    /* An owner name that does not fit in 16 bytes with its NUL makes the call fail with
       HAL_ERR_BUFFER. */
    rc = halGetInterfaceOwner(h, "eth0", owner, sizeof(owner), TIMEOUT_MS);
    if (rc == HAL_OK) {
        printf("%-28s %s\n", "owner of eth0:", owner);
    }
    report("owner of eth0:", rc);

    /* Unlike the queries above, this asks the chassis manager to change its state. */
    rc = halManagementIpAdd(h, "192.168.10.5", "mgmt0", 24, TIMEOUT_MS);
    printf("%-28s %s\n", "management address add:", rc == HAL_OK ? "192.168.10.5/24 on mgmt0" : "refused");
    report("management address add:", rc);

    unsigned int has = 0;
    if (halHasZivo(h, &has) == HAL_OK) {
        /* Starts empty, so an absent ASIC or a failed halZivoVersion call, whose result is
           ignored, prints no version. */
        char version[32] = "";
        if (has) {
            halZivoVersion(h, version, (int)sizeof(version));
        }
        printf("%-28s %s %s\n", "Zivo ASIC:", has ? "present" : "absent", version);
    }

    /* halClose frees the handle, so h must not be used after this call. */
    halClose(h);
    printf("closed the handle\n");
    return 0;
}
