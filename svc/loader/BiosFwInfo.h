#ifndef HAL_SVC_LOADER_BIOSFWINFO_H
#define HAL_SVC_LOADER_BIOSFWINFO_H

#include <string>

namespace Hal {

// How a model of the management-processor generation names its BIOS image
// and finds its installed version in the BIOS revision text.
struct BiosFwInfo {
    std::string imagePrefix;    // "r363-bios-3546-"
    std::string fallbackToken;  // searched when versionToken yields no digits; may be empty
    std::string versionToken;   // searched first; empty on most models
};

}  // namespace Hal

#endif
