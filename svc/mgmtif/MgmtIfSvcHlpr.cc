/*
 * Reads the kernel counters of one interface through the process-wide ProcNetDev singleton into a
 * local counter record, then copies its eleven counters field by field into the caller's
 * _hal_ifstats_t.
 */
#include "svc/mgmtif/MgmtIfSvcHlpr.h"

#include "dev/net/ProcNetDev.h"

namespace Hal {

MgmtIfSvcHlpr::MgmtIfSvcHlpr() : m_procNetDev(&ProcNetDevSingleton::Instance()) {}

void MgmtIfSvcHlpr::devStats(std::string& name, _hal_ifstats_t& out) {
    _mgmt_if_counter_stat s;
    m_procNetDev->getDevStats(name, &s);
    out.pkts_in = s.pkts_in;
    out.bytes_in = s.bytes_in;
    out.pkts_out = s.pkts_out;
    out.bytes_out = s.bytes_out;
    out.mcast_in = s.mcast_in;
    out.mcast_out = s.mcast_out;
    out.errors_in = s.errors_in;
    out.errors_out = s.errors_out;
    out.drops_in = s.drops_in;
    out.drops_out = s.drops_out;
    out.collisions = s.collisions;
}

}  // namespace Hal
