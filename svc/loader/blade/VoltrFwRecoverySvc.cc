/*
 * On each update_fw call, runs the CAN1 PIC version check and reports a nonzero result as success;
 * update_chassis_fw always succeeds.
 */
#include "svc/loader/blade/VoltrFwRecoverySvc.h"

#include <cstdint>

#include "svc/loader/FwmEntryPoints.h"
#include "svc/loader/FwmgrGlue.h"

namespace Hal {

VoltrFwRecoverySvc::~VoltrFwRecoverySvc() = default;

bool VoltrFwRecoverySvc::update_fw(bool& /*rebootNeeded*/) {
    // check_pic_ver fills this count, and the count is then discarded.
    uint32_t dropped = 0;
    return fwmEntryPoints().check_pic_ver(PIC_LOCALE_CAN1, 0, &fwmgr_log, &dropped) != 0;
}

bool VoltrFwRecoverySvc::update_chassis_fw(bool& /*rebootNeeded*/) {
    return true;
}

}  // namespace Hal
