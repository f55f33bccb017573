#ifndef HAL_SVC_CON_SCCPCONSVC_H
#define HAL_SVC_CON_SCCPCONSVC_H

#include "dev/card/MkSccpConShDev.h"
#include "dev/card/MkSccpUbootDev.h"
#include "svc/con/ConSvc.h"

namespace Hal {

// The switch card's console: the console shell runs the line, and the boot
// loader's environment keeps the rate for the next boot. Both devices are
// the process's shared ones; their errors pass on.
class SccpConSvc : public ConSvc {
public:
    // Both devices are not owned and must outlive the service.
    explicit SccpConSvc(SccpConShDev& conSh = SccpConShDevHolder::Instance(),
                        SccpUbootDev& uboot = SccpUbootDevHolder::Instance());
    ~SccpConSvc() override;

    // The console shell first, then the environment; a refusal of the shell
    // leaves the environment as it was.
    void setBaud(BAUD baud) override;
    // From the environment.
    BAUD getBaud() override;

private:
    SccpConShDev& conSh;
    SccpUbootDev& uboot;
};

}  // namespace Hal

#endif
