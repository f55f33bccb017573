#ifndef HAL_SVC_LOADER_FWMGRPASSEND_H
#define HAL_SVC_LOADER_FWMGRPASSEND_H

#include "svc/loader/FwmgrGlue.h"

namespace Hal {

// Ends a loader's pass on every way out of it, an exception included: the
// alert thread stops (if one runs) and the status file goes, so that no
// thread keeps repeating an alert and no prompt keeps saying "Do Not
// Interrupt" after the pass has given up.
class FwmgrPassEnd {
public:
    FwmgrPassEnd() = default;
    ~FwmgrPassEnd() {
        fwmgr_bg_alert_stop();
        fwmgr_set_prompt(nullptr);
    }
    FwmgrPassEnd(FwmgrPassEnd const&) = delete;
    FwmgrPassEnd& operator=(FwmgrPassEnd const&) = delete;
};

}  // namespace Hal

#endif
