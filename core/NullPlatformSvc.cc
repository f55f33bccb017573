/*
 * Slot, MAC and limit queries all end in throwNoSuchSvc with their own operation codes, leaving
 * the out parameters untouched.
 */
#include "core/NullPlatformSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullPlatformSvc::~NullPlatformSvc() = default;

// The slot-qualified naming in HalSvcsUtil starts from this call.
uint16_t NullPlatformSvc::getChassisSlotId() {
    throwNoSuchSvc(NULL_OP_PLATFORM_GETCHASSISSLOTID);
}

void NullPlatformSvc::getMacInfo(MacInfo& /*out*/) {
    throwNoSuchSvc(NULL_OP_PLATFORM_GETMACINFO);
}

void NullPlatformSvc::getPlatformLimit(PlatformLimit& /*out*/) {
    throwNoSuchSvc(NULL_OP_PLATFORM_GETPLATFORMLIMIT);
}

}  // namespace Hal
