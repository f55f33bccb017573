#ifndef HAL_DEV_SEEPROMDEV_H
#define HAL_DEV_SEEPROMDEV_H

#include <string>
#include <vector>

#include "core/StaticLockable.h"
#include "dev/i2c/SeepromErr.h"

namespace Hal {

// The serial EEPROM at 0x52 of a switch-card bus: 16-bit byte addresses,
// combined transfers, and every written piece read back and compared. All
// objects share one lock, held across the pauses the chip needs.
class SeepromDev : public StaticLockable<SeepromDev> {
public:
    // Opens the bus node (under the root); throws SeepromOpenErr, or
    // SeepromIoctlErr when the adapter offers no plain I2C transfers.
    explicit SeepromDev(std::string const& path);
    ~SeepromDev();
    SeepromDev(SeepromDev const&) = delete;
    SeepromDev& operator=(SeepromDev const&) = delete;

    // Replaces `out` with `count` bytes from `offset`; returns the count.
    // A range past the 64 KiB address space, or a negative count, throws
    // SeepromRdErr before the bus is touched.
    unsigned read(std::vector<unsigned char>& out, unsigned offset, int count);
    // Writes `data` from `offset`, checking each piece; returns its size.
    // Throws SeepromWrErr (pieces before a failing one stay written); a
    // range past the address space throws before anything is written.
    int write(std::vector<unsigned char> const& data, unsigned offset);

private:
    int m_fd = -1;
};

template <>
DevMutex StaticLockable<SeepromDev>::lock_;

}  // namespace Hal

#endif
