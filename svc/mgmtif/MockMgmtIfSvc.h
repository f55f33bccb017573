#ifndef HAL_SVC_MGMTIF_MOCKMGMTIFSVC_H
#define HAL_SVC_MGMTIF_MOCKMGMTIFSVC_H

#include "svc/mgmtif/ZilpMgmtIfSvc.h"

namespace Hal {

// Virtual appliances and guests: "mgmt" with stored media and the real
// counters, addresses and routes of "eth0".
class MockMgmtIfSvc : public ZilpMgmtIfSvc {
public:
    MockMgmtIfSvc();
    ~MockMgmtIfSvc() override;
};

}  // namespace Hal

#endif
