#ifndef HAL_SVC_CON_HOSTCONSVC_H
#define HAL_SVC_CON_HOSTCONSVC_H

#include "core/DevMutex.h"
#include "dev/port/TTYConDev.h"
#include "svc/con/ConSvc.h"

namespace Hal {

// The host's own serial console "/dev/ttyS0". A change of speed restarts the
// getty and hangs up the shells on the line, which would otherwise keep
// talking at the old speed. Base of every per-platform console.
class HostConSvc : public ConSvc {
public:
    HostConSvc();
    ~HostConSvc() override;

    void setBaud(BAUD baud) override;
    BAUD getBaud() override;

    // Changes the line and restarts what runs on it; nothing when the line
    // already runs at `baud`. Callers hold ttyLock (setBaud does).
    void setTty(BAUD baud);

private:
    TTYConDev tty;
    DevMutex ttyLock;
};

}  // namespace Hal

#endif
