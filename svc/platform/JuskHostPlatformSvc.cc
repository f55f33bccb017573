/*
 * Builds the Jusk host service over the chassis file with no net handle; its row takes the MAC
 * only from the chassis and only on a slot. The base MAC and probe bits are plain stored values,
 * empty and 0 until the host sets them.
 */
#include "svc/platform/JuskHostPlatformSvc.h"

#include "svc/platform/PlatformBiosRules.h"

namespace Hal {

JuskHostPlatformSvc::JuskHostPlatformSvc(ClusterDev& chassis)
    : ChassisFilePlatformSvc<NullPlatformSvc>(BOARD_JUSK_HOST, chassis, nullptr) {}

JuskHostPlatformSvc::~JuskHostPlatformSvc() = default;

void JuskHostPlatformSvc::setBaseMac(std::vector<uint8_t>& mac) {
    // A copy is kept, so later changes to the caller's vector do not reach getBaseMac.
    baseMac = mac;
}

void JuskHostPlatformSvc::getBaseMac(std::vector<uint8_t>& out) {
    out = baseMac;
}

uint32_t JuskHostPlatformSvc::probeBits() {
    return bits;
}

void JuskHostPlatformSvc::probeBits(uint32_t value) {
    bits = value;
}

void JuskHostPlatformSvc::getBiosRev(std::string& out) {
    biosRevOnce(biosRev, out, false);
}

}  // namespace Hal
