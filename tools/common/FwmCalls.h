// The firmware manager's entry points as the programs call them: one table,
// filled with the real manager by default, that a test replaces by one that
// records the calls and scripts the answers. A program calls the manager
// only through this table. An entry point a program needs joins here as one
// member and one line of real().
#ifndef HAL_TOOLS_COMMON_FWMCALLS_H
#define HAL_TOOLS_COMMON_FWMCALLS_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "fwm/fwm.h"

namespace HalTools {

struct FwmCalls {
    // The versions of a PIC (major in the high byte) of a blade's slot, 0
    // this blade or the chassis; both stay 0 when the PIC cannot be read.
    std::function<int(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* firmware,
                      uint16_t* bootloader)>
        get_pic_info;
    // The versions of a lights-out processor or of the chassis controller.
    std::function<int(RP_LOCALE_T rp, FWM_LOG_FUNC_T log, uint16_t* firmware, uint16_t* bootloader)>
        get_rp_info;
    // Check and update; each gives 0 when the check failed or was skipped.
    std::function<int(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot)>
        check_pic_ver;
    std::function<int(RP_LOCALE_T rp, FWM_LOG_FUNC_T log)> check_rp_ver;
    std::function<int(const char* prefix, uint16_t lowest_auto, FWM_LOG_FUNC_T log, const char* gpio_image)>
        check_cpld_ver;
    // The instance-th PCI function (from 1) with these ids: 1 and its record,
    // or 0.
    std::function<int(int instance, uint16_t vendor, uint16_t device, FWM_PCI_DEV_T* out)> get_pci_dev;
    // One device's firmware state, printed on standard output:
    // FWM_STATE_SHOWN, FWM_STATE_UNREACHED when its transport did not open,
    // FWM_STATE_SILENT when it opened and a device behind it did not answer.
    std::function<int(FWM_FPGA_T kind, PIC_LOCALE_T position, PCI_LOCALE_T instance,
                      FWM_TRANSPORT_T transport, const char* image_dir, FWM_ARM_BOARD_T board)>
        print_state;
    // 1, with `what` naming it, when the device or node a transport needs is
    // not on this machine.
    std::function<int(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, char* what, size_t size)>
        transport_missing;
    // After FWM_STATE_SILENT: 1, with `what` naming it, for each device
    // (nth from 0) behind the transport that did not answer.
    std::function<int(FWM_TRANSPORT_T transport, FWM_ARM_BOARD_T board, int nth, char* what, size_t size)>
        silent_device;

    // The firmware manager compiled into the program.
    static FwmCalls real() {
        FwmCalls c;
        c.get_pic_info = &fwm_get_pic_info;
        c.get_rp_info = &fwm_get_rp_info;
        c.check_pic_ver = &fwm_check_pic_ver;
        c.check_rp_ver = &fwm_check_rp_ver;
        c.check_cpld_ver = &fwm_check_cpld_ver;
        c.get_pci_dev = &::get_pci_dev;
        c.print_state = &fwm_print_state;
        c.transport_missing = &fwm_transport_missing;
        c.silent_device = &fwm_silent_device;
        return c;
    }
};

}  // namespace HalTools

#endif
