// Firmware versions and updates of the PICs, lights-out processors and the
// chassis CPLD, through the firmware manager; and the chassis size, which
// the entry and the menu use too.
#ifndef HAL_TOOLS_KELVOR_FIRMWARE_H
#define HAL_TOOLS_KELVOR_FIRMWARE_H

#include <cstdint>
#include <string>

#include "fwm/fwm.h"
#include "tools/common/FwmCalls.h"

namespace Kelvor {

// The client path of the chassis-size queries.
extern const char kMaxSlotSockPath[];

// The highest message level fwm_log_cb prints; -1 prints nothing.
extern int fwm_log_level;

// The log function given to every firmware manager call.
void fwm_log_cb(FWM_LOG_T level, const char* text);

// The most blades a chassis holds, the range the usage offers to -b.
constexpr int kMostBlades = 8;

// The folder the firmware manager takes its images from.
extern const char kFirmwareDir[];

// Blades 1 to 8 are their own slot id and "slot N"; any other number is slot
// id 0, "local".
void slot_label(int blade, int& slotId, std::string& label);

// One line of the listing; series 1 and 2 add "(sl0)" and "(sl1)".
void print_pic_version(int series, const std::string& label, const std::string& name, uint16_t firmware,
                       uint16_t bootloader);
void print_slot_pics(int slotId, const std::string& label, const HalTools::FwmCalls& fwm);

// -v: the blade's (or every blade's) PICs and LOP, then the chassis's. 0
// after a complete listing, -1 when a part could not be listed.
int print_versions(int blade, bool debug, const HalTools::FwmCalls& fwm);
// -u: checks and updates one unit of the blade (1 to 8; -1 this blade and
// the chassis); 0 when the manager's checks succeeded, found an image for
// each device and a device of the unit answered after them, -1 otherwise
// (an unknown unit or a blade out of range before anything else).
int update_firmware(const std::string& unit, int blade, bool debug, const HalTools::FwmCalls& fwm);

// The units of -u; the message that names a unit outside them.
bool known_unit(const std::string& unit);
void say_unknown_unit(const std::string& unit);

// The chassis's slot count (4 or 8; 4 with the LOP daemon), -1 when it
// cannot be had, without a message when the CAN daemon is not installed. A
// CPLD read without an answer ends the program with status 1. An answer is
// kept for the run; a failure is asked again at the next call.
int get_max_slot();
// The PIC CAN id of this blade (0 to 255), or -1.
int get_can_ids();

}  // namespace Kelvor

#endif
