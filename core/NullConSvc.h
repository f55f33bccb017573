#ifndef HAL_CORE_NULLCONSVC_H
#define HAL_CORE_NULLCONSVC_H

#include "svc/con/ConSvc.h"

namespace Hal {

// The console of a platform whose console speed cannot be changed or read.
class NullConSvc : public ConSvc {
public:
    NullConSvc() = default;
    ~NullConSvc() override;
    void setBaud(BAUD baud) override;
    BAUD getBaud() override;
};

}  // namespace Hal

#endif
