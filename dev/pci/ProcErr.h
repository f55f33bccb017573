#ifndef HAL_DEV_PROCERR_H
#define HAL_DEV_PROCERR_H

#include "core/DevErr.h"

namespace Hal {

// A file of the kernel's /proc tree failed.
class ProcErr : public DevErr {
public:
    ~ProcErr() override = default;
    const char* what() const noexcept override { return "/proc failure"; }
};

}  // namespace Hal

#endif
