#ifndef HAL_DEV_HWVERINFO_H
#define HAL_DEV_HWVERINFO_H

#include <map>
#include <string>

namespace Hal {

// Hardware-version reports.
class HwVerInfo {
public:
    // One component of a report. A record made without arguments has empty
    // texts, every bit of the kind set and no attributes.
    struct Device {
        std::string name;
        unsigned kind = ~0u;
        std::string description;
        std::map<std::string, std::string> attributes;
    };
};

}  // namespace Hal

#endif
