#ifndef HAL_SVC_PLATFORM_PLATFORMTBL_H
#define HAL_SVC_PLATFORM_PLATFORMTBL_H

#include <cstddef>
#include <cstdint>

#include "svc/platform/PlatformSvc.h"

namespace Hal {

// One platform service class: its maker, and what it answers for limits and
// MAC offsets when new. Which platform takes which class is its factory's
// row (ftry/).
struct PlatformSvcRow {
    const char* svcClass;
    PlatformSvc* (*make)();
    bool limitsRefused;                 // getPlatformLimit throws: a null service
    PlatformSvc::PlatformLimit limits;  // what getPlatformLimit fills into a zeroed record
    uint16_t macOffset;                 // initial and current MAC offset when new
};

extern const PlatformSvcRow kPlatformSvcRows[];
extern const size_t kPlatformSvcRowCount;

// The row of class `svcClass`; null when there is none.
const PlatformSvcRow* findPlatformSvcRow(const char* svcClass);

}  // namespace Hal

#endif
