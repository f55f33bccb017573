/*
 * Returns a reference to its own map, empty unless a caller fills it through that reference, so
 * every attribute reads as absent.
 */
#include "core/NullPlatformAttrSvc.h"

namespace Hal {

NullPlatformAttrSvc::~NullPlatformAttrSvc() = default;

std::map<std::string, std::string>& NullPlatformAttrSvc::attrList() {
    return attrs;
}

}  // namespace Hal
