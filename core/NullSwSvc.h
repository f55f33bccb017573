#ifndef HAL_CORE_NULLSWSVC_H
#define HAL_CORE_NULLSWSVC_H

#include "svc/sw/SwSvc.h"

namespace Hal {

// The switch model of a platform without one: the three maps every platform
// must describe are refused; the optional maps stay empty.
class NullSwSvc : public SwSvc {
public:
    NullSwSvc() = default;
    ~NullSwSvc() override;
    const std::map<SwitchName, Switch>& swmap() const override;
    const std::map<std::string, SwEdge>& swedges() const override;
    const std::map<std::string, PciDevInfo>& pci() const override;
};

}  // namespace Hal

#endif
