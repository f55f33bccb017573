#ifndef HAL_SVC_SYS_ORMKILSYSSVC_H
#define HAL_SVC_SYS_ORMKILSYSSVC_H

#include "core/DevMutex.h"
#include "core/ThreadedAction.h"
#include "dev/card/MkSccpUbootDev.h"
#include "svc/sys/SysSvc.h"

namespace Hal {

// The switch-card boards: quiet boot is the "quiet" entry of the U-Boot
// environment in the boot flash; there is no network-boot setting. A change
// runs in a background task, since the environment tool takes its time;
// the caller learns nothing of its outcome, and a query right after it may
// still see the old value. Two requests in quick succession each get a task
// of their own, and their tasks may run in either order.
class OrmkilSysSvc : public SysSvc {
public:
    // `uboot` is shared and outlives the service.
    explicit OrmkilSysSvc(SccpUbootDev& uboot = SccpUbootDevHolder::Instance());
    ~OrmkilSysSvc() override;

    void setNetBoot(bool on) override;
    bool isNetBootSet() override;
    void setQuietBoot(bool on) override;
    // Under the class lock, so never in the middle of a change.
    bool isQuietBootSet() override;

    // The change itself, under the class lock; the background task's body.
    void doQuiet(bool on);

    static DevMutex lock_;

protected:
    SccpUbootDev& uboot;
};

// One OrmkilSysSvc::setQuietBoot in the background. The service lives until
// the process ends, so the plain pointer stays good.
class DoQuiet : public ThreadedAction::Task {
public:
    DoQuiet(bool quiet, OrmkilSysSvc* svc) : quiet(quiet), svc(svc) {}
    ~DoQuiet() override;
    // A failure has no caller left to reach: it goes to the log.
    void run() override;

private:
    bool quiet;
    OrmkilSysSvc* svc;
};

}  // namespace Hal

#endif
