#include "svc/loader/FwmEntryPoints.h"

#include <atomic>
#include <string>

namespace Hal {

namespace {

// The firmware manager has no FPGA image check yet: until it has, every FPGA
// check a loader makes fails, and says why.
int fpgaCheckAbsent(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T, FWM_LOG_FUNC_T log,
                    uint32_t* reboot, FWM_TRANSPORT_T, const char*, FWM_ARM_BOARD_T) {
    if (reboot != nullptr) {
        *reboot = 0;
    }
    if (log != nullptr) {
        std::string const text = "FPGA image check unavailable (kind " + std::to_string(kind) +
                                 ", position " + std::to_string(position) + ")";
        log(3, text.c_str());
    }
    return 0;
}

const FwmEntryPoints kReal = {
    &fpgaCheckAbsent,                // check_fpga_ver
    &fwm_check_arm_fpga_loader_ver,  // check_arm_fpga_loader_ver
    &fwm_check_pic_ver,              // check_pic_ver
    &fwm_check_cpld_ver,             // check_cpld_ver
    &fwm_check_rp_ver,               // check_rp_ver
    &fwm_check_lumo,                 // check_lumo
    &fwm_check_bios_ver,             // check_bios_ver
    &fwm_get_arm_fpga_loader_info,   // get_arm_fpga_loader_info
    &fwm_get_pic_info,               // get_pic_info
    &fwm_get_rp_info,                // get_rp_info
};

std::atomic<const FwmEntryPoints*> g_table{nullptr};

}  // namespace

const FwmEntryPoints& fwmEntryPoints() {
    const FwmEntryPoints* t = g_table.load(std::memory_order_acquire);
    return t != nullptr ? *t : kReal;
}

void setFwmEntryPoints(const FwmEntryPoints* table) {
    g_table.store(table, std::memory_order_release);
}

}  // namespace Hal
