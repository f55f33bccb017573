#ifndef HAL_DEV_CMOSDEV_H
#define HAL_DEV_CMOSDEV_H

#include <cstdint>

#include "base/HwBackend.h"
#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const cmos[];
extern char const cmosIo[];
extern char const cmosOpen[];
extern char const cmosMap[];
extern char const cmosSeek[];
extern char const cmosBadParm[];

// Port access refused, or the NVRAM device failed a positioning, read or write.
typedef BasicErr<cmos, cmosIo, DevIOErr, ErrFormatter> CMOSIoErr;
// The NVRAM device could not be opened.
typedef BasicErr<cmos, cmosOpen, DevOpenErr, ErrFormatter> CMOSOpenErr;
// A CMOS register outside the NVRAM device (below 14 or above 127).
typedef BasicErr<cmos, cmosBadParm, DevErr, ErrFormatter> CMOSBadParmErr;

// Raw x86 port I/O for the services, and single bytes of the battery-backed
// CMOS memory through the kernel's NVRAM device, which starts at register 14.
// Constructing one grants the process ports 0x000 to 0x3FE for good; ports
// above need ioPl(3) first. The raw port operations take no lock: an index
// write and the data access after it are two calls, and keeping other threads
// from coming between them is the caller's business.
class CMOSDev : public StaticLockable<CMOSDev> {
public:
    static uint32_t const NVRAM_BASE = 0;
    static uint32_t const NVRAM_SIZE = 0x72;

    explicit CMOSDev(Hw::Backend& hw = Hw::backend());
    ~CMOSDev() = default;

    unsigned char inByte(unsigned int port);
    void outByte(unsigned char value, unsigned int port);
    // 0, or -1 with errno set when the level is refused.
    int ioPl(int level);

    // The byte of CMOS register `reg`, ANDed with `mask`.
    unsigned char getNvram(unsigned int reg, unsigned char mask);
    // Replaces the bits of `mask` in register `reg` and moves the checksum at
    // registers 0x3E (high) and 0x3F (low) by the change. Bits of `value`
    // outside `mask` are set too; callers rely on that.
    void setNvram(unsigned char value, unsigned int reg, unsigned char mask);

private:
    Hw::Backend& m_hw;
};

template <>
DevMutex StaticLockable<CMOSDev>::lock_;

}  // namespace Hal

#endif
