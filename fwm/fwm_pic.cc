// The two PIC entry points: each locale goes to the loader PIC on the
// parallel port, the PIC behind the CAN-bus daemon or the lights-out
// processor's agent.
#include <exception>

#include "fwm/fwm_internal.h"

namespace {

// These are the kinds that get_device_type is compared against below; any other value is logged as
// an unknown locale.
enum { kKindLoaderPic = 1, kKindCanPic = 2, kKindLopAgent = 3 };

// The agent's firmware version over the lights-out link; true when read.
bool readAgentVersion(uint16_t* firmware) {
    bool read = false;
    if (!init_transport(FWM_TRANSPORT_LOP, 1, 0)) {
        dbg_log(FWM_LOG_ERR, "Unable to access transport %d.\n", FWM_TRANSPORT_LOP);
    } else {
        uint8_t major = 0;
        uint8_t minor = 0;
        // The version packs major into the high byte, so major 2 and minor 5 give 0x0205.
        if (lop_cmd_get_fw_version(&major, &minor) == 1) {
            read = true;
            if (firmware != nullptr) {
                *firmware = static_cast<uint16_t>(major << 8 | minor);
            }
        } else {
            dbg_log(FWM_LOG_ERR, "Unable to read FPGA firmware version");
        }
    }
    // The transport is torn down on every path, including when it did not open.
    deinit_transport(FWM_TRANSPORT_LOP);
    return read;
}

}  // namespace

extern "C" {

int fwm_get_pic_info(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint16_t* firmware,
                     uint16_t* bootloader) {
    // The outputs are zeroed first, so a failed read or an unknown locale leaves 0 rather than the
    // caller's old values.
    if (firmware != nullptr) {
        *firmware = 0;
    }
    if (bootloader != nullptr) {
        *bootloader = 0;
    }
    fwm_install_log(log);
    try {
        switch (get_device_type(locale)) {
            case kKindLoaderPic: {
                int read = 0;
                if (init_pp(locale)) {
                    read = get_lpic_info(locale, firmware, bootloader);
                }
                // deinit_pp runs even when init_pp failed, so a port that was opened but not
                // claimed is still closed.
                deinit_pp();
                return read;
            }
            case kKindCanPic:
                return get_cpic_info(locale, slot, firmware, bootloader);
            case kKindLopAgent:
                // Only the firmware version comes back over this link; the boot loader version
                // stays 0.
                return readAgentVersion(firmware) ? 1 : 0;
            default:
                FWM_FAULT(FWM_LOG_ERR, "Unknown locale %d", locale);
                return 0;
        }
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
    }
    return 0;
}

int fwm_check_pic_ver(PIC_LOCALE_T locale, uint32_t slot, FWM_LOG_FUNC_T log, uint32_t* reboot) {
    fwm_install_log(log);
    if (reboot != nullptr) {
        *reboot = 0;
    }
    // When the flag named after the locale is set, the check is skipped and 0 is returned without
    // reaching the device.
    if (flag_set(pic_locale_to_str(locale))) {
        return 0;
    }
    try {
        switch (get_device_type(locale)) {
            case kKindLoaderPic:
            // The loader PIC and the agent share one check; only the CAN PIC path can set reboot.
            case kKindLopAgent:
                return check_lpic_ver(locale, log);
            case kKindCanPic:
                return check_cpic_ver(locale, slot, reboot);
            default:
                FWM_FAULT(FWM_LOG_ERR, "Unknown locale %d", locale);
                return 0;
        }
    } catch (std::exception const& e) {
        dbg_log(FWM_LOG_ERR, "Unexpected error: %s.", e.what());
    }
    return 0;
}

}  // extern "C"
