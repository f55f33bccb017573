#ifndef HAL_DEV_I2CMUX_H
#define HAL_DEV_I2CMUX_H

#include <loki/Singleton.h>

#include "core/StaticLockable.h"
#include "dev/i2c/I2CMuxErr.h"

namespace Hal {

// Switches an I2C multiplexer in front of a device. Users hold the class
// lock across select, transfers and deselect (control byte 0), the deselect
// included when a transfer throws; the class lock comes before any I2cDev
// lock.
class I2CMux : public StaticLockable<I2CMux> {
public:
    // Sets the multiplexer at `muxAddr` on the bus of `fd` to `control`, then
    // selects `devAddr` on `fd` again: callers pass their own I2cDev's
    // descriptor and address, which that object does not see change. Throws
    // I2CMuxAddrErr or I2CMuxWrErr.
    void setMux(int muxAddr, int control, int fd, int devAddr);
};

template <>
DevMutex StaticLockable<I2CMux>::lock_;

typedef Loki::SingletonHolder<I2CMux, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    I2CMuxHolder;

}  // namespace Hal

#endif
