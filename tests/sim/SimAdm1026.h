#ifndef HAL_TESTS_SIM_SIMADM1026_H
#define HAL_TESTS_SIM_SIMADM1026_H

// An ADM1026 hardware monitor on a simulated I2C bus: its byte registers
// behind the register pointer, starting as the tests want them (monitoring
// off, the processor-hot input idle). Failures and the transfer log are those
// of the bus it sits on.

#include "base/SimI2c.h"

namespace HalSim {

class SimAdm1026 : public Hal::Hw::SimI2cRegisters {
public:
    static constexpr unsigned kAddr = 0x2C;
    static constexpr uint8_t kProcHot = 0x24;

    SimAdm1026() { set(kProcHot, 0xFF); }
};

}  // namespace HalSim

#endif
