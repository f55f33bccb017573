#ifndef HAL_SVC_SW_K55ASWSVC_H
#define HAL_SVC_SW_K55ASWSVC_H

#include "svc/sw/ormkil/K55SwSvc.h"

namespace Hal {

// Platform K55 on the S2882 board: the same NICs at the board's own PCI
// locations.
class K55aSwSvc : public K55SwSvc {
public:
    K55aSwSvc();
    ~K55aSwSvc() override;

protected:
    void modPci();
};

}  // namespace Hal

#endif
