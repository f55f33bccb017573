#ifndef HAL_SVC_PLATFORM_PLATFORMTBL_H
#define HAL_SVC_PLATFORM_PLATFORMTBL_H

#include <cstddef>
#include <cstdint>

#include "svc/platform/PlatformAttrSvc.h"
#include "svc/platform/PlatformSvc.h"

namespace Hal {

// One platform id: which platform and attribute services it takes, and what
// its platform service answers for limits and MAC offsets when new. A null
// maker marks a class that is not built yet; its row keeps the names and
// numbers for when it is.
struct PlatformRow {
    const char* id;
    const char* svcClass;
    const char* attrClass;
    PlatformSvc* (*makeSvc)();
    PlatformAttrSvc* (*makeAttr)();
    bool limitsRefused;                 // getPlatformLimit throws: a null service
    PlatformSvc::PlatformLimit limits;  // what getPlatformLimit fills into a zeroed record
    uint16_t macOffset;                 // initial and current MAC offset when new
};

extern const PlatformRow kPlatformRows[];
extern const size_t kPlatformRowCount;

// The row of platform id `id`; null when there is none.
const PlatformRow* findPlatformRow(const char* id);

}  // namespace Hal

#endif
