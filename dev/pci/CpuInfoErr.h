#ifndef HAL_DEV_CPUINFOERR_H
#define HAL_DEV_CPUINFOERR_H

#include "core/DevErr.h"

namespace Hal {

// The processor list of the kernel could not be read.
class CpuInfoErr : public DevOpenErr {
public:
    ~CpuInfoErr() override = default;
    const char* what() const noexcept override { return "failed to read /proc/cpuinfo"; }
};

}  // namespace Hal

#endif
