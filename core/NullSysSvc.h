#ifndef HAL_CORE_NULLSYSSVC_H
#define HAL_CORE_NULLSYSSVC_H

#include "svc/sys/SysSvc.h"

namespace Hal {

// System settings of a platform that has none to change: setting is
// ignored and every setting reads as off.
class NullSysSvc : public SysSvc {
public:
    NullSysSvc() = default;
    ~NullSysSvc() override;
    void setNetBoot(bool on) override;
    bool isNetBootSet() override;
    void setQuietBoot(bool on) override;
    bool isQuietBootSet() override;
};

}  // namespace Hal

#endif
