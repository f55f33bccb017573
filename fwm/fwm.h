/* The firmware manager's C interface: the types that name devices, kinds,
 * slots and transports, the records it hands back, and the entry points that
 * libostrand exports. A C program includes this file and links libostrand;
 * the programs that compile the firmware manager in reach its shared
 * routines through "fwm/fwm_lib.h" as well. */
#ifndef HAL_FWM_FWM_H
#define HAL_FWM_FWM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entry points are exported from libostrand; everything else of the firmware
 * manager stays inside the library (or the program) that compiles it in. */
#define FWM_EXPORT __attribute__((visibility("default")))

/* Level of a log line, 0 the most urgent. */
typedef int32_t FWM_LOG_T;
enum {
    FWM_LOG_ALERT = 0,  /* kept on display while a long operation runs; "" clears it */
    FWM_LOG_PROMPT = 1, /* the running update step, for the operator */
    FWM_LOG_CRIT = 2,
    FWM_LOG_ERR = 3,
    FWM_LOG_NOTICE = 4,
    FWM_LOG_INFO = 5,
    FWM_LOG_DEBUG = 6
};

/* Receives every line the firmware manager logs while it is installed. */
typedef void (*FWM_LOG_FUNC_T)(FWM_LOG_T level, const char* text);

typedef int32_t FWM_FPGA_T;
enum {
    FWM_FPGA_QBRX = 1,
    FWM_FPGA_TRQ = 2,
    FWM_FPGA_TRQ24 = 3,
    FWM_FPGA_PIC = 4,
    FWM_FPGA_ARM = 5,
    FWM_FPGA_QBRXE = 6,
    FWM_FPGA_QBRXE2 = 7
};

typedef int32_t FWM_SLOT_MODE_T;
enum { FWM_SLOT_LOADING = 1, FWM_SLOT_INACTIVE = 2, FWM_SLOT_ACTIVE = 3, FWM_SLOT_TRIAL = 4 };

typedef int32_t FWM_TRANSPORT_T;
enum { FWM_TRANSPORT_PP = 0, FWM_TRANSPORT_SERIAL = 1, FWM_TRANSPORT_LOP = 2 };

/* Where a PIC sits; 1 to 3 also name the position of a bridge FPGA. */
typedef int32_t PIC_LOCALE_T;
enum {
    PIC_LOCALE_MEZZ = 1,
    PIC_LOCALE_MEZZ2 = 2,
    PIC_LOCALE_MAIN = 3,
    PIC_LOCALE_CAN1 = 4,
    PIC_LOCALE_CAN2 = 5,
    PIC_LOCALE_SPR = 6,
    PIC_LOCALE_FANTRAY = 7,
    PIC_LOCALE_ANNUNCIATOR1 = 8,
    PIC_LOCALE_ANNUNCIATOR2 = 9,
    PIC_LOCALE_LOP = 10,
    PIC_LOCALE_P8_FANTRAY1 = 11,
    PIC_LOCALE_P8_FANTRAY2 = 12,
    PIC_LOCALE_P8_ANNUNCIATOR1 = 13,
    PIC_LOCALE_P8_ANNUNCIATOR2 = 14
};

/* Which instance of an FPGA's PCI function, from 1; 0 when not on PCI. */
typedef int32_t PCI_LOCALE_T;

/* 17 the chassis controller; any other value the blade's own lights-out
 * processor (callers pass 255). */
typedef int32_t RP_LOCALE_T;
enum { RP_LOCALE_ZRQ = 17, RP_LOCALE_LOP = 255 };

typedef int32_t FWM_ARM_BOARD_T;

/* One line of "/proc/bus/pci/devices"; bases and sizes keep their flag bits. */
typedef struct {
    uint16_t bus;
    uint16_t devfn;
    uint16_t vendor;
    uint16_t device;
    uint32_t irq;
    uint32_t base[6];
    uint32_t size[6];
    uint32_t rom_base;
    uint32_t rom_size;
} FWM_PCI_DEV_T;

/* 1 when the no-upgrade marker exists (logged, naming `what`), else 0. */
FWM_EXPORT int flag_set(const char* what);

/* The instance-th function (from 1) with these ids; 1 and its record in
 * `out` when found, else 0. */
FWM_EXPORT int get_pci_dev(int instance, uint16_t vendor, uint16_t device, FWM_PCI_DEV_T* out);

/* The BIOS against the newest image for its line under "/usr/firmware":
 * 1 current or flashed (`flashed` then 1: reboot once every check is done),
 * 0 skipped, failed, no image or no readable installed version. */
FWM_EXPORT int fwm_check_bios_ver(FWM_LOG_FUNC_T log, const char* installed_version, uint32_t* flashed,
                                  const char* layout_file);
/* The management processor's boot loader, CPLD and kernel through its flash
 * tool: 1 every part current or updated, 0 skipped or any part failed. */
FWM_EXPORT int fwm_check_lumo(FWM_LOG_FUNC_T log);

/* A remote processor (a blade's lights-out processor, 255 the own one, or
 * the chassis controller, 17) against its image: 1 current, updated or no
 * image; 0 skipped, refused or failed. */
FWM_EXPORT int fwm_check_rp_ver(RP_LOCALE_T rp, FWM_LOG_FUNC_T log);
/* The processor's firmware and boot-loader versions (major in the high
 * byte); 1 read, 0 not (both then 0). */
FWM_EXPORT int fwm_get_rp_info(RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* firmware, uint16_t* bootloader);

/* A PIC's firmware and boot-loader versions (major in the high byte): the
 * loader PICs on the parallel port (locales 1 and 3), the PICs behind the
 * CAN-bus daemon (4 to 9 and 11 to 14; `slot` the blade, 0 this one) and
 * the lights-out processor's agent (10, firmware only). Both are 0 when they
 * could not be read; the result is 1 when they were read, else 0. */
FWM_EXPORT int fwm_get_pic_info(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* firmware,
                                uint16_t* bootloader);
/* A PIC against the newest image for it under "/usr/firmware", updated when
 * older: nonzero current, updated or no image; 0 skipped, refused, failed
 * or an unknown locale. `reboot` is set to 0. */
FWM_EXPORT int fwm_check_pic_ver(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot);

/* The blade's CPLD against the image named by `prefix`; images below
 * `lowest_auto` are never installed by this check. 1 current, updated or no
 * image; 0 skipped, refused or failed. */
FWM_EXPORT int fwm_check_cpld_ver(const char* prefix, uint16_t lowest_auto, FWM_LOG_FUNC_T log,
                                  const char* gpio_image);
/* The CPLD's version; 1 read, 0 not (the version then 0). */
FWM_EXPORT int fwm_get_cpld_info(FWM_LOG_FUNC_T log, uint16_t* version);

/* The ARM board's FPGA loader against its image: 1 current or updated; 0
 * skipped, no image, no programming port, the update failed, or the loader
 * unreachable while its image is quarantined (1 then when its port opened).
 * `reboot` becomes 1 when a loader that did not answer was programmed: the
 * FPGA must load again. */
FWM_EXPORT int fwm_check_arm_fpga_loader_ver(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint32_t* reboot);
/* The loader's firmware version (major in the high byte), 0 when it cannot
 * be read. The result carries no meaning. */
FWM_EXPORT int fwm_get_arm_fpga_loader_info(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint16_t* version);

/* One FPGA's flash against the newest image of its kind in `image_dir`,
 * reached over `transport` (`board`: the ARM board whose loader serves it, 0
 * none). Judges the update recorded by the check before, writes a newer
 * image into the slot that is not active and activates it. 1 current,
 * updated, or nothing to update (no image, its version quarantined, no
 * loader on the serial line); 0 skipped or failed. `reboot` becomes 1 when
 * the FPGA must load from a newly activated slot at a reboot. */
FWM_EXPORT int fwm_check_fpga_ver(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_LOG_FUNC_T log,
                                  uint32_t* reboot, FWM_TRANSPORT_T transport, const char* image_dir,
                                  FWM_ARM_BOARD_T board);
/* What fwm_print_state gives. */
enum {
    FWM_STATE_UNREACHED = 0, /* only "Unable to access transport" was printed */
    FWM_STATE_SHOWN = 1,
    FWM_STATE_SILENT = 2 /* the transport opened, a device behind it did not answer */
};
/* Prints on standard output what the FPGA (both slots, the newest image in
 * `image_dir`, its version register), the FPGA PIC (kind 4) or the ARM FPGA
 * loader (kind 5) holds. Only errors of the steps reach standard output
 * meanwhile when no log function is installed; the report of an FPGA PIC
 * leaves none installed. FWM_STATE_SHOWN when the transport opened and the
 * state was printed; FWM_STATE_UNREACHED when only "Unable to access
 * transport" was, the opening's own complaints going to the debug level;
 * FWM_STATE_SILENT when the transport opened and a device behind it (the
 * lights-out processor's agent, a loader PIC or the FPGA on the parallel
 * port, the ARM FPGA loader on the serial line) let a request run out of
 * its wait: the report asked it nothing more, and leaves out the lines of
 * what it would have told (fwm_silent_device names it). */
FWM_EXPORT int fwm_print_state(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance,
                               FWM_TRANSPORT_T transport, const char* image_dir, FWM_ARM_BOARD_T board);
/* After a report that gave FWM_STATE_SILENT: 1 when the transport holds an
 * `nth` (from 0) device that did not answer since it was opened, in the
 * order they fell silent; `what` (`size` bytes) then names it and where it
 * was asked, in a user's words ("the mezzanine FPGA PIC (parallel port
 * /dev/parport0)"; `board` names the serial line's loader). 0 otherwise.
 * Logs and prints nothing. */
FWM_EXPORT int fwm_silent_device(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, int nth, char* what,
                                 size_t size);
/* 1 when what the transport needs on this machine is not there: the
 * parallel port's node (transport 0), or the ARM board's loader node
 * (transport 1); `what` (`size` bytes) then names it in a user's words.
 * 0 otherwise, also for the lights-out processor, which only a connection
 * tells. Logs and prints nothing. */
FWM_EXPORT int fwm_transport_missing(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, char* what,
                                     size_t size);

#ifdef __cplusplus
}
#endif

#endif
