#ifndef HAL_SVC_MGMTIF_ZILPMGMTIFSVC_H
#define HAL_SVC_MGMTIF_ZILPMGMTIFSVC_H

#include <string>

#include "svc/mgmtif/MgmtAddr.h"

namespace Hal {

class ProcNetDev;

// The plain-server platforms: port "mgmt" on the host NIC "eth0"; counters
// are the kernel's running totals of "eth0".
class ZilpMgmtIfSvc : public MgmtAddr {
public:
    // Opens "eth0"; its errors propagate.
    ZilpMgmtIfSvc();
    // Takes `media` over.
    explicit ZilpMgmtIfSvc(MgmtIfMedia* media);
    ~ZilpMgmtIfSvc() override;

    // Any name beginning with "mgmt".
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    // Nothing to restart: no baselines are kept.
    void resetstats(std::string& name) override;

private:
    void fillTables(MgmtIfMedia* media);

    ProcNetDev* procNetDev_;
};

}  // namespace Hal

#endif
