/*
 * Selects which firmware-manager function table the loaders call: an atomic pointer that, while
 * null, stands for the built-in table of the real fwm_ functions.
 */
#include "svc/loader/FwmEntryPoints.h"

#include <atomic>

namespace Hal {

namespace {

// Initialized by position, so the order must match the field order of FwmEntryPoints.
const FwmEntryPoints kReal = {
    &fwm_check_fpga_ver,             // check_fpga_ver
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
    // Acquire pairs with the release store, so a table installed on one thread is seen fully built
    // on another.
    return t != nullptr ? *t : kReal;
}

void setFwmEntryPoints(const FwmEntryPoints* table) {
    g_table.store(table, std::memory_order_release);
}

}  // namespace Hal
