#ifndef HAL_SVC_SYS_GRUBSYSSVC_H
#define HAL_SVC_SYS_GRUBSYSSVC_H

#include "dev/firmware/GrubDev.h"
#include "svc/sys/SysSvc.h"

namespace Hal {

// A system service whose quiet boot is the boot loader's alone. The
// boot-loader device takes its own lock around each tool run.
class GrubSysSvc : public SysSvc {
public:
    ~GrubSysSvc() override;
    void setQuietBoot(bool on) override;
    bool isQuietBootSet() override;

protected:
    explicit GrubSysSvc(GrubDev& grub = GrubDevHolder::Instance()) : grub(grub) {}

    GrubDev& grub;
};

}  // namespace Hal

#endif
