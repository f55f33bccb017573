/* A C program over the firmware manager's exported entry points in
 * libostrand: the no-upgrade marker, the PCI device lookup, the checks that
 * the marker skips, the version reads without a LOP daemon or an FPGA
 * loader and the state report of a transport that does not open, on a
 * fixture tree that HAL_ROOT points at. Exit status 0 when every check
 * holds. */

#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fwm/fwm.h"

static int g_failures = 0;

#define CHECK(cond)                                   \
    do {                                              \
        if (!(cond)) {                                \
            fprintf(stderr, "FAIL: %s\n", #cond);     \
            ++g_failures;                             \
        }                                             \
    } while (0)

static char g_root[64];

static void path_of(char* out, size_t size, const char* rel) {
    snprintf(out, size, "%s%s", g_root, rel);
}

static int make_dirs(const char* const* rels, int n) {
    char p[256];
    for (int i = 0; i < n; ++i) {
        path_of(p, sizeof p, rels[i]);
        if (mkdir(p, 0755) != 0) {
            return 0;
        }
    }
    return 1;
}

static int write_text(const char* rel, const char* text) {
    char p[256];
    path_of(p, sizeof p, rel);
    FILE* f = fopen(p, "w");
    if (f == NULL) {
        return 0;
    }
    fputs(text, f);
    return fclose(f) == 0;
}

int main(void) {
    static const char* const dirs[] = {"/proc", "/proc/bus", "/proc/bus/pci", "/shared", "/shared/fwmgr"};
    strcpy(g_root, "/tmp/fwm_c_use.XXXXXX");
    if (mkdtemp(g_root) == NULL || !make_dirs(dirs, 5)) {
        fprintf(stderr, "cannot make the fixture tree\n");
        return 1;
    }
    setenv("HAL_ROOT", g_root, 1);

    CHECK(write_text("/proc/bus/pci/devices",
                     "0000\t80862448\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\n"
                     "0208\tb7b70001\tb\tfe000000\t0\t0\t0\t0\t0\t0\t1000\t0\t0\t0\t0\t0\t0\tqbrx\n"
                     "0410\tb7b70001\t5\tfd000008\t0\t0\t0\t0\t0\t0\t2000\t0\t0\t0\t0\t0\t0\tqbrx\n"));
    FWM_PCI_DEV_T rec;
    memset(&rec, 0, sizeof rec);
    CHECK(get_pci_dev(2, 0xB7B7, 0x0001, &rec) == 1);
    CHECK(rec.bus == 4 && rec.devfn == 0x10 && rec.irq == 5);
    CHECK(rec.base[0] == 0xFD000008u && rec.size[0] == 0x2000u);
    CHECK(get_pci_dev(3, 0xB7B7, 0x0001, &rec) == 0);

    CHECK(flag_set("FPGA") == 0);
    CHECK(write_text("/shared/fwmgr/noupgrade", ""));
    CHECK(flag_set("FPGA") == 1);

    /* Every check stops at the marker, before any program or daemon. */
    uint32_t flashed = 9;
    CHECK(fwm_check_bios_ver(NULL, "zembal-bios-102003", &flashed, "") == 0 && flashed == 0);
    CHECK(fwm_check_lumo(NULL) == 0);
    CHECK(fwm_check_rp_ver(17, NULL) == 0);
    CHECK(fwm_check_cpld_ver("k657-cpld", 0x10, NULL, "/usr/firmware/gpio.jed") == 0);
    uint32_t reboot = 9;
    CHECK(fwm_check_arm_fpga_loader_ver(3, NULL, &reboot) == 0 && reboot == 0);
    /* No tty in the tree: no loader, version 0. */
    uint16_t loader = 7;
    fwm_get_arm_fpga_loader_info(3, NULL, &loader);
    CHECK(loader == 0);
    CHECK(fwm_check_pic_ver(4, 0, NULL, &reboot) == 0 && reboot == 0);
    reboot = 9;
    CHECK(fwm_check_fpga_ver(1, 1, 1, NULL, &reboot, 0, "/usr/firmware/qbrx", 0) == 0 && reboot == 0);
    /* A transport nobody knows: the report is one line. */
    fwm_print_state(1, 1, 1, 3, "/usr/firmware/qbrx", 0);
    /* No daemon socket in the tree: the reads fail at once. */
    uint16_t cpld = 7;
    CHECK(fwm_get_cpld_info(NULL, &cpld) == 0 && cpld == 0);
    uint16_t pic_fw = 7;
    uint16_t pic_bl = 7;
    CHECK(fwm_get_pic_info(5, 0, NULL, &pic_fw, &pic_bl) == 0 && pic_fw == 0 && pic_bl == 0);

    char p[256];
    path_of(p, sizeof p, "/shared/fwmgr/noupgrade");
    unlink(p);
    path_of(p, sizeof p, "/proc/bus/pci/devices");
    unlink(p);
    for (int i = 4; i >= 0; --i) {
        path_of(p, sizeof p, dirs[i]);
        rmdir(p);
    }
    rmdir(g_root);
    return g_failures == 0 ? 0 : 1;
}
