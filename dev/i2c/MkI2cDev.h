#ifndef HAL_DEV_MKI2CDEV_H
#define HAL_DEV_MKI2CDEV_H

#include <loki/Singleton.h>

#include <string>

#include "core/DevPaths.h"
#include "dev/i2c/I2cDev.h"

namespace Hal {

// An I2cDev on a fixed bus node and address, for the process-wide devices
// below: opened on first use (an open failure goes to that first user) and
// closed at exit.
template <std::string const& Path, unsigned Addr>
class MkI2cDev : public I2cDev {
public:
    MkI2cDev() : I2cDev(Path, Addr) {}
};

template <class T>
using I2cDevSingleton =
    Loki::SingletonHolder<T, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>;

// The hardware monitor of the SFP boards.
typedef I2cDevSingleton<MkI2cDev<Adm1026DevPath, 0x2E>> Adm1026I2cDev;
// The switch-card sensors.
typedef I2cDevSingleton<MkI2cDev<SccpI2cPath, 0x4E>> SccpSensI2cDev;
// The serial-presence-detect EEPROM of the packet ASIC's SDRAM.
typedef I2cDevSingleton<MkI2cDev<SccpI2cPath, 0x55>> ZivoSccpI2cDev;
// The packet ASIC of the first generation.
typedef I2cDevSingleton<MkI2cDev<SccpI2cPath, 0x60>> Zivo10I2cDev;

}  // namespace Hal

#endif
