#ifndef HAL_CORE_NULLPLATFORMATTRSVC_H
#define HAL_CORE_NULLPLATFORMATTRSVC_H

#include "svc/platform/PlatformAttrSvc.h"

namespace Hal {

// The attributes of a platform that declares none: an empty map.
class NullPlatformAttrSvc : public PlatformAttrSvc {
public:
    NullPlatformAttrSvc() = default;
    ~NullPlatformAttrSvc() override;
    std::map<std::string, std::string>& attrList() override;

private:
    std::map<std::string, std::string> attrs;
};

}  // namespace Hal

#endif
