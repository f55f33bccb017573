#ifndef HAL_DEV_GRUBDEV_H
#define HAL_DEV_GRUBDEV_H

#include <loki/Singleton.h>

#include "core/BasicErr.h"
#include "core/DevErr.h"
#include "core/ErrFormatter.h"
#include "core/StaticLockable.h"

namespace Hal {

extern char const grubDev[];
extern char const grubDevIo[];
extern char const grubDevBadParm[];

// The boot-loader tool failed, or its answer names neither state. Raised with
// an empty detail, so the message ends in two blanks.
typedef BasicErr<grubDev, grubDevIo, DevIOErr, ErrFormatter> GrubDevIoErr;
typedef BasicErr<grubDev, grubDevBadParm, DevErr, ErrFormatter> GrubDevBadParmErr;

// The boot loader's quiet-boot flag, read and switched only through the
// appliance's boot-loader tool (run by the command runner). Both operations
// hold the class lock for the whole tool run, so a query never overlaps a
// change.
class GrubDev : public StaticLockable<GrubDev> {
public:
    GrubDev() = default;
    ~GrubDev() = default;

    // Throws GrubDevIoErr when the tool cannot start or reports failure: a
    // caller must not believe a switch that did not happen.
    void setQuietBoot(bool on);
    // "enable" anywhere in the tool's answer means on (it is looked for
    // first), else "disable" means off. Throws GrubDevIoErr for an answer
    // with neither.
    bool isQuietBoot();
};

template <>
DevMutex StaticLockable<GrubDev>::lock_;

// The process's boot-loader device, made on first use, shared by the system
// services.
typedef Loki::SingletonHolder<GrubDev, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    GrubDevHolder;

}  // namespace Hal

#endif
