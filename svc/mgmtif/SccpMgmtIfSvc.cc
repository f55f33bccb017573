/*
 * Maps two fixed names to host NICs for media and counters, and refuses every address and route
 * operation. The constructor registers "mgmt" on eth0 at index 0 and "4.0" on eth1 at index 1
 * through addIf, and fills the admin arrays to match. getstats picks the kernel device by name
 * prefix, and resetstats does nothing, so counters are always running totals. Each address and
 * route method throws NoSuchSvcErr whose text is its own signature.
 */
#include "svc/mgmtif/SccpMgmtIfSvc.h"

#include "core/SvcErr.h"
#include "dev/net/ProcNetDev.h"

namespace Hal {

SccpMgmtIfSvc::SccpMgmtIfSvc() : procNetDev_(&ProcNetDevSingleton::Instance()) {
    addIf("mgmt", new MgmtIfMedia(std::string("eth0")), 0);
    addIf("4.0", new MgmtIfMedia(std::string("eth1")), 1);
    adminIfNames_[0] = "mgmt";
    adminPorts_[0] = "eth0";
    adminIfNames_[1] = "4.0";
    adminPorts_[1] = "eth1";
}

SccpMgmtIfSvc::~SccpMgmtIfSvc() = default;

void SccpMgmtIfSvc::getstats(std::string& name, _mgmt_if_counter_stat& stats) {
    // This is a prefix match, so "mgmt0" also reads eth0; it is tested before "4.0".
    if (startsWith(name, "mgmt")) {
        procNetDev_->getDevStats("eth0", &stats);
    } else if (startsWith(name, "4.0")) {
        procNetDev_->getDevStats("eth1", &stats);
    } else {
        // Names matching neither prefix are handed to unknownStatsName.
        unknownStatsName(name);
    }
}

void SccpMgmtIfSvc::resetstats(std::string& /*name*/) {}

int SccpMgmtIfSvc::getMgmtIpAddrs(std::vector<MgmtIp>& /*out*/) const {
    // The error's text is this method's full signature.
    throw NoSuchSvcErr(
        "virtual int Hal::SccpMgmtIfSvc::getMgmtIpAddrs(std::vector<Hal::MgmtIfSvc::MgmtIp, "
        "std::allocator<Hal::MgmtIfSvc::MgmtIp> >&) const");
}

int SccpMgmtIfSvc::getMgmtRoutes(std::vector<MgmtRoute>& /*out*/) const {
    throw NoSuchSvcErr(
        "virtual int Hal::SccpMgmtIfSvc::getMgmtRoutes(std::vector<Hal::MgmtIfSvc::MgmtRoute, "
        "std::allocator<Hal::MgmtIfSvc::MgmtRoute> >&) const");
}

int SccpMgmtIfSvc::getMgmtIp(IpAddr& /*addr*/, int& /*prefixLen*/) const {
    throw NoSuchSvcErr("virtual int Hal::SccpMgmtIfSvc::getMgmtIp(Hal::IpAddr&, int&) const");
}

int SccpMgmtIfSvc::getMgmtGateway(IpAddr& /*gateway*/) const {
    throw NoSuchSvcErr("virtual int Hal::SccpMgmtIfSvc::getMgmtGateway(Hal::IpAddr&) const");
}

int SccpMgmtIfSvc::delMgmtRoute(const IpAddr&, int, const IpAddr&, const IpAddr*, uint16_t, uint32_t) {
    throw NoSuchSvcErr(
        "virtual int Hal::SccpMgmtIfSvc::delMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
        "Hal::IpAddr*, uint16_t, uint32_t)");
}

int SccpMgmtIfSvc::updMgmtRoute(const IpAddr&, int, const IpAddr&, const IpAddr*, uint16_t, uint32_t) {
    throw NoSuchSvcErr(
        "virtual int Hal::SccpMgmtIfSvc::updMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
        "Hal::IpAddr*, uint16_t, uint32_t)");
}

int SccpMgmtIfSvc::newMgmtRoute(const IpAddr&, int, const IpAddr&, const IpAddr*, uint16_t, uint32_t) {
    throw NoSuchSvcErr(
        "virtual int Hal::SccpMgmtIfSvc::newMgmtRoute(const Hal::IpAddr&, int, const Hal::IpAddr&, const "
        "Hal::IpAddr*, uint16_t, uint32_t)");
}

int SccpMgmtIfSvc::newMgmtIpAddr(const IpAddr&, int, bool) {
    throw NoSuchSvcErr("virtual int Hal::SccpMgmtIfSvc::newMgmtIpAddr(const Hal::IpAddr&, int, bool)");
}

int SccpMgmtIfSvc::delMgmtIpAddr(const IpAddr&, bool) {
    throw NoSuchSvcErr("virtual int Hal::SccpMgmtIfSvc::delMgmtIpAddr(const Hal::IpAddr&, bool)");
}

int SccpMgmtIfSvc::delMgmtAll() {
    throw NoSuchSvcErr("virtual int Hal::SccpMgmtIfSvc::delMgmtAll()");
}

}  // namespace Hal
