#ifndef HAL_SVC_LOADER_FWMGRGLUE_H
#define HAL_SVC_LOADER_FWMGRGLUE_H

// What every loader service shares to drive the firmware manager and to
// show a pass's progress outside the process: the log function the loaders
// hand to every entry point, the status file with the current prompt, the
// once-per-boot marker, the version caches, the wrappers of the checks that
// several loaders make, and the alert thread.

#include <cstdint>
#include <string>

#include "fwm/fwm.h"

namespace Hal {

// The log function of every firmware-manager call a loader makes. By the
// message's kind: 0 the alert (also handed to the alert thread, "" silences
// it), 1 the prompt (status file), 2 to 4 standard error and the log, 5 and
// up the log only. A null text does nothing.
void fwmgr_log(FWM_LOG_T kind, const char* text);

// Writes `text` unchanged as the whole of "/var/run/fwmgr_status"; null
// removes the file.
void fwmgr_set_prompt(const char* text);

// The directory of the marker and the version caches from the next call on
// ("/var/run" until then). The status file stays where it is.
void fwmgr_override_cache_path(std::string dir);

// Whether the firmware pass already ran since boot: true when the marker is
// there, else it is created and the answer is false.
bool fwmgr_already_updated();

// Starts the alert thread unless one runs; stops it and waits for its end.
void fwmgr_bg_alert_start();
void fwmgr_bg_alert_stop();

// Versions as "major.minor" (two-digit minor), from their cache files in
// the cache directory, or from the device, then cached. A failed query
// gives 0.00 and is not cached: the next call asks the device again.
void fwmgr_get_arm_info(FWM_ARM_BOARD_T board, std::string& version);
void fwmgr_get_pic_info(PIC_LOCALE_T locale, std::string& firmware, std::string& bootLoader);
// `locale` 1 the own lights-out processor, any other value the chassis
// controller.
void fwmgr_get_rp_info(RP_LOCALE_T locale, std::string& firmware, std::string& bootLoader);

// Checks, each true when the firmware manager reported success.
// `processor` 17 the chassis controller, any other value the own LOP.
bool fwmgr_update_rp(int processor);
// The CAN1, CAN2 and SPR PICs, all three always.
bool fwmgr_update_can_pics();
bool fwmgr_update_cpld(const std::string& prefix, uint16_t lowestAuto, const std::string& gpioFile);
// The annunciator and fan-tray PICs of a chassis of `size` slots (4 or 8),
// all of them always; any other size checks nothing and fails.
bool fwmgr_update_can_chassis_pics(uint16_t size);

// "major.minor" of a 16-bit version: 0x0105 gives "1.05", 0x0A64 "10.100".
std::string fwmgr_version_text(uint16_t version);

}  // namespace Hal

#endif
