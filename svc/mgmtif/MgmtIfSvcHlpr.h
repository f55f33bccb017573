#ifndef HAL_SVC_MGMTIF_MGMTIFSVCHLPR_H
#define HAL_SVC_MGMTIF_MGMTIFSVCHLPR_H

#include <string>

#include "svc/mgmtif/HalIfStats.h"

namespace Hal {

class ProcNetDev;

// Kernel counters of one interface for hosts that want them without a
// management service.
class MgmtIfSvcHlpr {
public:
    MgmtIfSvcHlpr();
    // Reader errors propagate and leave `out` unwritten.
    void devStats(std::string& name, _hal_ifstats_t& out);

private:
    ProcNetDev* m_procNetDev;
};

}  // namespace Hal

#endif
