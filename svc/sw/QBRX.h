#ifndef HAL_SVC_SW_QBRX_H
#define HAL_SVC_SW_QBRX_H

#include <cstdint>
#include <string>

namespace Hal {

// A bridge FPGA, keyed by its name.
struct QBRX {
    std::string name;
    uint16_t bus = 0;
    uint16_t modid = 0;
    uint16_t xnlCount = 0;
    uint16_t devid = 0;
    uint32_t bar0 = 0;
};

}  // namespace Hal

#endif
