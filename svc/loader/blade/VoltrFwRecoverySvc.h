#ifndef HAL_SVC_LOADER_BLADE_VOLTRFWRECOVERYSVC_H
#define HAL_SVC_LOADER_BLADE_VOLTRFWRECOVERYSVC_H

#include "svc/loader/LoaderSvc.h"

namespace Hal {

// What platform detection runs on a Q612 blade whose board could not be
// made out: the CAN1 PIC's firmware, checked on every call (no marker, no
// prompt, no alert), since a PIC with broken firmware is what keeps the
// board from being detected.
class VoltrFwRecoverySvc : public LoaderSvc {
public:
    VoltrFwRecoverySvc() = default;
    ~VoltrFwRecoverySvc() override;

    // Whether the CAN1 PIC check succeeded; `rebootNeeded` is left alone.
    bool update_fw(bool& rebootNeeded) override;
    // True; nothing to check.
    bool update_chassis_fw(bool& rebootNeeded) override;
};

}  // namespace Hal

#endif
