/*
 * Registers the single interface "0.0" in cache slot 0 and answers its counter requests from the
 * kernel's eth0 totals, after a prefix check on the name. Media changes return without touching
 * the device.
 */
#include "svc/mgmtif/HostMgmtIfSvc.h"

#include "dev/net/ProcNetDev.h"

namespace Hal {

HostMgmtIfSvc::HostMgmtIfSvc() : procNetDev_(&ProcNetDevSingleton::Instance()) {
    addIf("0.0", new MgmtIfMedia(std::string("eth0")), 0);
    adminIfNames_[0] = "0.0";
    adminPorts_[0] = "eth0";
}

HostMgmtIfSvc::HostMgmtIfSvc(MgmtIfMedia* media) : procNetDev_(&ProcNetDevSingleton::Instance()) {
    addIf("0.0", media, 0);
}

HostMgmtIfSvc::~HostMgmtIfSvc() = default;

void HostMgmtIfSvc::autoneg(std::string const& /*name*/) {}

void HostMgmtIfSvc::forcemedia(std::string const& /*name*/, SPEED /*speed*/, DUPLEX /*duplex*/) {}

void HostMgmtIfSvc::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    // A name not starting with "0.0" throws before any counters are read.
    if (!startsWith(name, "0.0")) {
        unknownStatsName(name);
    }
    procNetDev_->getDevStats("eth0", &stats);
}

void HostMgmtIfSvc::resetstats(std::string& /*name*/) {}

}  // namespace Hal
