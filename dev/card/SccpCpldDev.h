#ifndef HAL_DEV_SCCPCPLDDEV_H
#define HAL_DEV_SCCPCPLDDEV_H

#include <loki/Singleton.h>

#include "base/HwBackend.h"
#include "core/InstLockable.h"
#include "dev/card/SccpCpldErr.h"

namespace Hal {

// The switch card's CPLD registers, reached through the driver behind
// "/dev/cpld", one ioctl per register access.
class SccpCpldDev : public InstLockable {
public:
    // Opens "/dev/cpld" (under the root). Throws SccpCpldOpenErr.
    explicit SccpCpldDev(Hw::Backend& hw = Hw::backend());
    virtual ~SccpCpldDev();
    SccpCpldDev(SccpCpldDev const&) = delete;
    SccpCpldDev& operator=(SccpCpldDev const&) = delete;

    // The register's value. Throws SccpCpldRdErr with the index.
    unsigned char read(unsigned int index) const;
    // Throws SccpCpldWrErr with the index.
    void write(unsigned int index, unsigned int value);

    // The bounds of the register index, both included.
    unsigned int begin() const { return 0; }
    unsigned int end() const { return 255; }

    // The instance lock. It is recursive: a caller holds it across a read and
    // a write to change bits of a register against the device's other users.
    DevMutex& instLock() const { return const_cast<DevMutex&>(lock_); }

private:
    int m_fd = -1;
    Hw::Backend& m_hw;
};

// The process's CPLD device, opened on first use and closed at exit.
typedef Loki::SingletonHolder<SccpCpldDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    SccpCpldDevHolder;

}  // namespace Hal

#endif
