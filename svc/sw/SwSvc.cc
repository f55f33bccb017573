/*
 * Default bodies for the optional SwSvc hooks. The three extra maps come from the protected
 * members a derived constructor fills. A platform without host VLANs reports status none, module
 * ids pass through unchanged and the media speed is left as it is.
 */
#include "svc/sw/SwSvc.h"

namespace Hal {

const std::map<std::string, VTrunk>& SwSvc::vtrunkmap() const {
    return vtrunks;
}

const std::map<std::string, IfBundle>& SwSvc::ifbundlemap() const {
    return ifbundles;
}

const std::map<std::string, QBRX>& SwSvc::qbrxmap() const {
    return qbrxs;
}

void SwSvc::vlanInfos(NimboVlanInfos& out, bool /*refresh*/) {
    // Only the status is set; out's version and vlans are left as the caller passed them.
    out.status = NimboVlanInfos::STATUS_NONE;
}

uint16_t SwSvc::adjustModid(uint16_t /*slot*/, uint16_t modid) {
    return modid;
}

void SwSvc::setMaxMediaSpeed(PlatformSvc& /*platform*/, Intfc& /*intfc*/) {}

SwSvc::~SwSvc() = default;

}  // namespace Hal
