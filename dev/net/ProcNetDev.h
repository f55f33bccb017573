#ifndef HAL_DEV_PROCNETDEV_H
#define HAL_DEV_PROCNETDEV_H

#include <loki/Singleton.h>

#include <istream>
#include <string>

#include "core/DevErr.h"
#include "core/ErrnoErr.h"
#include "core/ErrnoStrFormatter.h"
#include "core/StaticLockable.h"
#include "svc/mgmtif/MgmtIfCounterStat.h"

namespace Hal {

extern char const pnPrefix[];     // "ProcNetDev"
extern char const pnOpenEStr[];   // "Open Error"
extern char const pnStatsEStr[];  // "Stats Error"

// The counter listing cannot be opened, or one of its interface lines has no
// colon or no name before it.
typedef ErrnoErr<pnPrefix, pnOpenEStr, DevErr, ErrnoStrFormatter> ProcNetDevOpenErr;
// No line of the interface with all its counters.
typedef ErrnoErr<pnPrefix, pnStatsEStr, DevErr, ErrnoStrFormatter> ProcNetDevStatsErr;

// The kernel's counters of one network interface, from /proc/net/dev. All
// reads in the process take the class lock.
class ProcNetDev : public StaticLockable<ProcNetDev> {
public:
    // Fills the eleven counters of `stats` from the line of `name`; the
    // record is written only on success. Throws ProcNetDevOpenErr or
    // ProcNetDevStatsErr.
    void getDevStats(std::string name, _mgmt_if_counter_stat* stats);

    enum class Scan { Found, Missing, BadLine };
    // The reading itself, on the listing's text: skips the two header lines,
    // then looks for the line of `name`. Only Found writes `stats`.
    static Scan scan(std::istream& in, std::string const& name, _mgmt_if_counter_stat& stats);
};

template <>
DevMutex StaticLockable<ProcNetDev>::lock_;

// The process's one reader, created on first use.
typedef Loki::SingletonHolder<ProcNetDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    ProcNetDevSingleton;

}  // namespace Hal

#endif
