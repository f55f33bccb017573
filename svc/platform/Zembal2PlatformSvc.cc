/*
 * Computes the TRQ module ids from the chassis slot, four per slot, and hands getBiosRev to
 * biosRevEveryCall instead of the base's version.
 */
#include "svc/platform/Zembal2PlatformSvc.h"

#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

Zembal2PlatformSvc::Zembal2PlatformSvc() = default;

Zembal2PlatformSvc::Zembal2PlatformSvc(VoltraneDevices const& devices) : VoltranePlatformSvc(devices) {}

Zembal2PlatformSvc::~Zembal2PlatformSvc() = default;

uint16_t Zembal2PlatformSvc::getTrqModId() {
    // For slot 2 this gives 7, and the egress id below gives 4.
    return static_cast<uint16_t>(4 * getChassisSlotId() - 1);
}

uint16_t Zembal2PlatformSvc::getTrqEgressModId() {
    return static_cast<uint16_t>(4 * getChassisSlotId() - 4);
}

void Zembal2PlatformSvc::getBiosRev(std::string& out) {
    biosRevEveryCall(out);
}

}  // namespace Hal
