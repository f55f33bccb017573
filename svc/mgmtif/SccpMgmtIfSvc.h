#ifndef HAL_SVC_MGMTIF_SCCPMGMTIFSVC_H
#define HAL_SVC_MGMTIF_SCCPMGMTIFSVC_H

#include <string>
#include <vector>

#include "svc/mgmtif/BaseMgmtIfSvc.h"

namespace Hal {

class ProcNetDev;

// A board run by a switch-card control processor: "mgmt" on "eth0" (host
// side) and "4.0" on "eth1" (SCCP side). Addresses and routes are not served
// here: those operations throw NoSuchSvcErr with their signature.
class SccpMgmtIfSvc : public BaseMgmtIfSvc {
public:
    // Opens "eth0" and "eth1"; their errors propagate.
    SccpMgmtIfSvc();
    ~SccpMgmtIfSvc() override;

    // "mgmt..." reads "eth0", "4.0..." reads "eth1": running totals.
    void getstats(std::string& name, _mgmt_if_counter_stat& stats) override;
    void resetstats(std::string& name) override;

    int getMgmtIpAddrs(std::vector<MgmtIp>& out) const override;
    int getMgmtRoutes(std::vector<MgmtRoute>& out) const override;
    int getMgmtIp(IpAddr& addr, int& prefixLen) const override;
    int getMgmtGateway(IpAddr& gateway) const override;
    int delMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int updMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int newMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int newMgmtIpAddr(const IpAddr& addr, int prefixLen, bool cluster) override;
    int delMgmtIpAddr(const IpAddr& addr, bool cluster) override;
    int delMgmtAll() override;

private:
    ProcNetDev* procNetDev_;
};

}  // namespace Hal

#endif
