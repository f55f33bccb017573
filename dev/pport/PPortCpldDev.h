#ifndef HAL_DEV_PPORTCPLDDEV_H
#define HAL_DEV_PPORTCPLDDEV_H

#include <loki/Singleton.h>

#include <cstdint>

#include "base/HwBackend.h"
#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const PPortCpldPrefix[];
extern char const PPortCpldIoErrStr[];

// Port access was not granted.
typedef BasicErr<PPortCpldPrefix, PPortCpldIoErrStr, DevIOErr, ErrFormatter> PPortCpldIoErr;

// The board CPLD behind the parallel port's EPP address and data registers,
// registers begin() to end(). Constructing it grants the process ports 0x000
// to 0x3FE for good.
class PPortCpldDev : public StaticLockable<PPortCpldDev> {
public:
    explicit PPortCpldDev(Hw::Backend& hw = Hw::backend());
    ~PPortCpldDev() = default;
    PPortCpldDev(PPortCpldDev const&) = delete;
    PPortCpldDev& operator=(PPortCpldDev const&) = delete;

    // The register's byte, 0 to 255.
    uint32_t read(uint32_t reg) const;
    void write(uint32_t reg, uint32_t value);
    uint32_t begin() const { return 0; }
    uint32_t end() const { return 7; }

private:
    Hw::Backend& m_hw;
    uint16_t base;
};

template <>
DevMutex StaticLockable<PPortCpldDev>::lock_;

typedef Loki::SingletonHolder<PPortCpldDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    PPortCpldDevHolder;

}  // namespace Hal

#endif
