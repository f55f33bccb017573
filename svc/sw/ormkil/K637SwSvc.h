#ifndef HAL_SVC_SW_K637SWSVC_H
#define HAL_SVC_SW_K637SWSVC_H

#include "svc/sw/ormkil/K55aSwSvc.h"

namespace Hal {

// Platform K637: the K55 on the S2882 board's model, unchanged; only the
// class is its own.
class K637SwSvc : public K55aSwSvc {
public:
    K637SwSvc();
    ~K637SwSvc() override;
};

}  // namespace Hal

#endif
