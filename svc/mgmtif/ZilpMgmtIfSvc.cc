/*
 * Serves one management port, "mgmt", over the host device eth0, with index 0 and eth0 as its
 * admin port. Both constructors register the media the same way, and counters are the kernel's
 * per-device totals read through the process-wide ProcNetDev instance.
 */
#include "svc/mgmtif/ZilpMgmtIfSvc.h"

#include "dev/net/ProcNetDev.h"

namespace Hal {

ZilpMgmtIfSvc::ZilpMgmtIfSvc() : procNetDev_(&ProcNetDevSingleton::Instance()) {
    fillTables(new MgmtIfMedia(std::string("eth0")));
}

ZilpMgmtIfSvc::ZilpMgmtIfSvc(MgmtIfMedia* media) : procNetDev_(&ProcNetDevSingleton::Instance()) {
    fillTables(media);
}

ZilpMgmtIfSvc::~ZilpMgmtIfSvc() = default;

void ZilpMgmtIfSvc::fillTables(MgmtIfMedia* media) {
    addIf("mgmt", media, 0);
    adminIfNames_[0] = "mgmt";
    adminPorts_[0] = "eth0";
}

void ZilpMgmtIfSvc::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    if (!startsWith(name, "mgmt")) {
        unknownStatsName(name);
    }
    procNetDev_->getDevStats("eth0", &stats);
}

void ZilpMgmtIfSvc::resetstats(std::string& /*name*/) {}

}  // namespace Hal
