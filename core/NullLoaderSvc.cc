/*
 * Both firmware updates end in throwNoSuchSvc, so rebootNeeded is never written and neither
 * returns a bool.
 */
#include "core/NullLoaderSvc.h"

#include "core/NullSvcSigs.h"

namespace Hal {

NullLoaderSvc::~NullLoaderSvc() = default;

bool NullLoaderSvc::update_fw(bool& /*rebootNeeded*/) {
    throwNoSuchSvc(NULL_OP_LOADER_UPDATE_FW);
}

bool NullLoaderSvc::update_chassis_fw(bool& /*rebootNeeded*/) {
    throwNoSuchSvc(NULL_OP_LOADER_UPDATE_CHASSIS_FW);
}

}  // namespace Hal
