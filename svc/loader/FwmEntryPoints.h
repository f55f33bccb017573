#ifndef HAL_SVC_LOADER_FWMENTRYPOINTS_H
#define HAL_SVC_LOADER_FWMENTRYPOINTS_H

#include <cstdint>

#include "fwm/fwm.h"

namespace Hal {

// The firmware manager's entry points as the loader services reach them:
// the real functions by default, a test's recorder while one is installed.
// Every loader call goes through this table, so a test sees each check a
// pass makes, with its arguments, and scripts its outcome.
struct FwmEntryPoints {
    int (*check_fpga_ver)(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance, FWM_LOG_FUNC_T log,
                          uint32_t* reboot, FWM_TRANSPORT_T transport, const char* imageDir,
                          FWM_ARM_BOARD_T board);
    int (*check_arm_fpga_loader_ver)(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint32_t* reboot);
    int (*check_pic_ver)(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot);
    int (*check_cpld_ver)(const char* prefix, uint16_t lowestAuto, FWM_LOG_FUNC_T log, const char* gpioImage);
    int (*check_rp_ver)(RP_LOCALE_T rp, FWM_LOG_FUNC_T log);
    int (*check_lumo)(FWM_LOG_FUNC_T log);
    int (*check_bios_ver)(FWM_LOG_FUNC_T log, const char* installed, uint32_t* flashed,
                          const char* layoutFile);
    int (*get_arm_fpga_loader_info)(FWM_ARM_BOARD_T board, FWM_LOG_FUNC_T log, uint16_t* version);
    int (*get_pic_info)(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* firmware,
                        uint16_t* bootloader);
    int (*get_rp_info)(RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* firmware, uint16_t* bootloader);
};

// The table in use.
const FwmEntryPoints& fwmEntryPoints();
// Installs `table` (not owned; it must outlive its use) or, with nullptr,
// the firmware manager's own functions again. For tests.
void setFwmEntryPoints(const FwmEntryPoints* table);

}  // namespace Hal

#endif
