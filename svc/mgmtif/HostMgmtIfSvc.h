#ifndef HAL_SVC_MGMTIF_HOSTMGMTIFSVC_H
#define HAL_SVC_MGMTIF_HOSTMGMTIFSVC_H

#include <string>

#include "svc/mgmtif/MgmtAddr.h"

namespace Hal {

class ProcNetDev;

// The older appliances: port "0.0" on the host NIC "eth0". Media changes are
// ignored; counters are the kernel's running totals of "eth0".
class HostMgmtIfSvc : public MgmtAddr {
public:
    // Opens "eth0"; its errors propagate.
    HostMgmtIfSvc();
    // Takes `media` over; the admin names stay empty.
    explicit HostMgmtIfSvc(MgmtIfMedia* media);
    ~HostMgmtIfSvc() override;

    void autoneg(std::string const& name) override;
    void forcemedia(std::string const& name, SPEED speed, DUPLEX duplex) override;
    // Any name beginning with "0.0".
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    // Nothing to restart: no baselines are kept.
    void resetstats(std::string& name) override;

private:
    ProcNetDev* procNetDev_;
};

}  // namespace Hal

#endif
