#ifndef HAL_SVC_ZIVO_ZIVOSVCIMPL_H
#define HAL_SVC_ZIVO_ZIVOSVCIMPL_H

#include <cstdint>

#include "dev/i2c/MkI2cDev.h"

namespace Hal {

// Reads the SDRAM parameters of the packet ASIC from the serial-presence-
// detect EEPROM at 0x55 on the switch card's bus.
class ZivoSvcImpl {
public:
    // `spd` is shared and outlives the reader.
    explicit ZivoSvcImpl(I2cDev& spd = ZivoSccpI2cDev::Instance()) : spd(spd) {}

    // Bytes 3, 4, 5, 13, 17 and 31, in this order, each stored as soon as it
    // is read: a failed read (the I2C error) leaves the parameters before it
    // filled and those after it untouched.
    void getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width, uint8_t& banks,
                      uint8_t& density);

private:
    I2cDev& spd;
};

}  // namespace Hal

#endif
