/*
 * Gives the defaults of an unidentified platform: slot 0, and the MAC and limit records left
 * untouched.
 */
#include "svc/platform/BasePlatformSvc.h"

namespace Hal {

BasePlatformSvc::~BasePlatformSvc() = default;

uint16_t BasePlatformSvc::getChassisSlotId() {
    return 0;
}

void BasePlatformSvc::getMacInfo(MacInfo& /*out*/) {}

void BasePlatformSvc::getPlatformLimit(PlatformLimit& /*out*/) {}

}  // namespace Hal
