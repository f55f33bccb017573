#ifndef HAL_DEV_MSRDEV_H
#define HAL_DEV_MSRDEV_H

#include <string>

#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const msrPrefix[];
extern char const msrFileIo[];

// Opening, positioning or reading the msr device failed; also every write.
typedef ErrnoErr<msrPrefix, msrFileIo, DevIOErr, ErrnoStrFormatter> MsrFileIoErr;

// The model-specific registers of one CPU through the kernel's msr device,
// whose file offset is the register number. All objects share the class lock.
class MsrDev : public StaticLockable<MsrDev> {
public:
    // Opens `path` ("/dev/cpu/0/msr") read-write; throws MsrFileIoErr.
    explicit MsrDev(std::string const& path);
    virtual ~MsrDev();
    MsrDev(MsrDev const&) = delete;
    MsrDev& operator=(MsrDev const&) = delete;

    // The register's 64-bit value; throws MsrFileIoErr.
    unsigned long long read(unsigned short reg);
    // Registers are never written from here: always throws MsrFileIoErr.
    void write(unsigned short reg, unsigned long long value);

private:
    int fd;
};

template <>
DevMutex StaticLockable<MsrDev>::lock_;

}  // namespace Hal

#endif
