#ifndef HAL_DEV_MMIOERR_H
#define HAL_DEV_MMIOERR_H

#include "core/DevErr.h"

namespace Hal {

// "/dev/mem" cannot be opened, or a window is asked for (or used) without
// an open descriptor or a mapping.
class MmioRdErr : public DevErr {
public:
    ~MmioRdErr() override = default;
    const char* what() const noexcept override { return "MMIO Read Failure"; }
};

// The window could not be mapped.
class MmioMapErr : public DevErr {
public:
    ~MmioMapErr() override = default;
    const char* what() const noexcept override { return "MMIO MMap Failure"; }
};

}  // namespace Hal

#endif
