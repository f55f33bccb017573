#ifndef HAL_DEV_VOLTRANESEEPROMDEV_H
#define HAL_DEV_VOLTRANESEEPROMDEV_H

#include <vector>

#include "dev/can/CanPicCmdDev.h"
#include "dev/can/VoltraneSeepromDevErr.h"

namespace Hal {

// A SEEPROM (16-bit offsets, 64-byte pages) on the I2C bus behind a PIC,
// read and written one CAN command per byte. Each page is one I2C
// transaction between a lock and a release of the PIC's bus; the command
// device's lock is held for the whole transfer. Holds nothing; one per
// process (voltraneSeepromDev()).
class VoltraneSeepromDev {
public:
    static constexpr unsigned kPage = 64;
    // One past the last offset a 16-bit address reaches.
    static constexpr unsigned kSize = 0x10000;

    // Reads `length` bytes from `offset` into `data` (resized to `length`)
    // through the PIC with CAN id `canId` when `remote`, else through this
    // blade's own PIC (`canId` then only names it in errors). Returns `length`.
    int remoteRead(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device, unsigned int offset,
                   int length, unsigned char canId, bool remote);
    int read(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device, unsigned int offset,
             int length);
    // Writes all of `data` from `offset` on; returns its size. Every byte the
    // SEEPROM does not acknowledge ends the transfer with an error.
    int remoteWrite(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device, unsigned int offset,
                    unsigned char canId, bool remote);
    int write(CanPicCmdDev& dev, std::vector<unsigned char>& data, unsigned int device, unsigned int offset);
};

// The process's instance, created on first use and destroyed at exit.
VoltraneSeepromDev& voltraneSeepromDev();

}  // namespace Hal

#endif
