#ifndef HAL_SVC_PLATFORM_PLATFORMATTRSVC_H
#define HAL_SVC_PLATFORM_PLATFORMATTRSVC_H

#include <map>
#include <string>

namespace Hal {

// Which capabilities a platform has, as attribute name to text ("true",
// "false" or a decimal count). The map is complete when the service has been
// constructed and does not change afterwards.
class PlatformAttrSvc {
public:
    virtual std::map<std::string, std::string>& attrList() = 0;
    virtual ~PlatformAttrSvc();

    // Assigns every attribute its default, overwriting values already there.
    void defaults(std::map<std::string, std::string>& attrs);
    // False when the attribute is absent; otherwise true unless its value is
    // exactly "false".
    bool isAttrSet(const std::map<std::string, std::string>& attrs, const char* name);
};

}  // namespace Hal

#endif
