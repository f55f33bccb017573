#ifndef HAL_SVC_CON_ULVARETHCONSVC_H
#define HAL_SVC_CON_ULVARETHCONSVC_H

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"
#include "dev/lop/LopCmdDev.h"
#include "svc/con/LopBaudConSvc.h"

namespace Hal {

extern char const ulvarethConSvc[];
extern char const ulvarethConSvcBadPkt[];

// A console-rate reply of the wrong size.
typedef BasicErr<ulvarethConSvc, ulvarethConSvcBadPkt, SvcErr, ErrFormatter> UlvarethConSvcPktErr;

// The Q665 blades' console: its rate is kept by the blade's lights-out
// processor. No console capture.
class UlvarethConSvc : public LopBaudConSvc {
public:
    // The process's shared LOP command device.
    UlvarethConSvc();
    // `dev` is not owned and must outlive the service.
    explicit UlvarethConSvc(LopCmdDev& dev);
    ~UlvarethConSvc() override;

protected:
    [[noreturn]] void badPacket() override;
};

}  // namespace Hal

#endif
