#ifndef HAL_SVC_SYS_JUSKHOSTSYSSVC_H
#define HAL_SVC_SYS_JUSKHOSTSYSSVC_H

#include "core/DevMutex.h"
#include "svc/sys/GrubSysSvc.h"

namespace Hal {

// The older appliances: quiet boot in the boot loader, under the class lock;
// no network-boot setting (a setting is ignored and reads as off).
class JuskHostSysSvc : public GrubSysSvc {
public:
    JuskHostSysSvc() = default;
    ~JuskHostSysSvc() override;

    void setNetBoot(bool on) override;
    bool isNetBootSet() override;
    void setQuietBoot(bool on) override;
    bool isQuietBootSet() override;

    static DevMutex lock_;
};

}  // namespace Hal

#endif
