#ifndef HAL_SVC_MGMTIF_MGMTADDR_H
#define HAL_SVC_MGMTIF_MGMTADDR_H

#include <cstdint>
#include <vector>

#include "core/StaticLockable.h"
#include "svc/mgmtif/BaseMgmtIfSvc.h"

namespace Hal {

class NetLnkSock;

// The management addresses and routes of the kernel management device. The
// service records what it was asked to install, installs it through the
// rtnetlink socket, re-installs it when the kernel has lost it, and announces
// the first address to the default gateway after every addition, update and
// restore. Every public operation holds the class-wide recursive lock for
// its whole run; rtnetlink errors propagate after it is released, and what
// was done before them stays done.
class MgmtAddr : public BaseMgmtIfSvc, public StaticLockable<MgmtAddr> {
public:
    MgmtAddr();
    ~MgmtAddr() override;

    int getMgmtIpAddrs(std::vector<MgmtIp>& out) const override;
    int getMgmtRoutes(std::vector<MgmtRoute>& out) const override;
    // -1, output untouched, while no address is recorded.
    int getMgmtIp(IpAddr& addr, int& prefixLen) const override;
    // The gateway of the first recorded default route; -1 when none.
    int getMgmtGateway(IpAddr& gateway) const override;
    int delMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int updMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int newMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                     uint16_t mtu, uint32_t metric) override;
    int newMgmtIpAddr(const IpAddr& addr, int prefixLen, bool cluster) override;
    int delMgmtIpAddr(const IpAddr& addr, bool cluster) override;
    // Clears the kernel device only; the records stay.
    int delMgmtAll() override;

    // Puts every recorded route back on the kernel device (when an address
    // is recorded); for a management link that came back up.
    int backupRoutes();

protected:
    int newMgmtIpAddr_(const IpAddr& addr, int prefixLen, bool cluster);
    int findMgmtIp(IpAddr& addr, int& prefixLen) const;
    int findMgmtGateway(IpAddr& gateway) const;
    void restoreIpRoutes(std::string const& device);
    void pingGateway();

private:
    std::vector<MgmtIp> addrs_;
    std::vector<MgmtRoute> routes_;
    NetLnkSock* netLnk_;
    bool cluster_ = false;
};

template <>
DevMutex StaticLockable<MgmtAddr>::lock_;

}  // namespace Hal

#endif
