#ifndef HAL_SVC_MGMTIF_MGMTIFSVC_H
#define HAL_SVC_MGMTIF_MGMTIFSVC_H

#include <cstdint>
#include <string>
#include <vector>

#include "dev/net/IpAddr.h"
#include "svc/mgmtif/DUPLEX.h"
#include "svc/mgmtif/IfPause.h"
#include "svc/mgmtif/MgmtIfCounterStat.h"
#include "svc/mgmtif/SPEED.h"

namespace Hal {

// The appliance's management ports: media, enabling, counters, and the
// management addresses and routes of the kernel's management device.
class MgmtIfSvc {
public:
    struct MediaStatus {
        std::string ifname;
        uint8_t autoneg = 0;
        SPEED speed = SPEED_UNKNOWN;
        DUPLEX duplex = DUPLEX_UNKNOWN;
        uint8_t link = 0;
        uint8_t changed = 0;
    };

    struct MgmtIp {
        std::string ifname;
        IpAddr addr;
        int32_t prefixLen = 0;
        bool cluster = false;
    };

    struct MgmtRoute {
        std::string ifname;
        IpAddr dest;
        int32_t prefixLen = 0;
        IpAddr gateway;
        IpAddr prefsrc;
        uint16_t mtu = 0;
        uint32_t metric = 0;
    };

    virtual void autoneg(const std::string& name) = 0;
    virtual void forcemedia(const std::string& name, SPEED speed, DUPLEX duplex) = 0;
    virtual void enableIf(const std::string& name, int enable) = 0;
    virtual IfPause getPause(const std::string& name) = 0;
    virtual void getall(std::vector<MediaStatus>& out) = 0;
    virtual void getmedia(const std::string& name, bool& autoneg, SPEED& speed, DUPLEX& duplex,
                          bool& link) = 0;
    virtual void getstats(std::string& name, _mgmt_if_counter_stat& stats) = 0;
    virtual void resetstats(std::string& name) = 0;
    virtual void getbpstats(int& port, _mgmt_if_counter_stat& stats) = 0;
    virtual int getMgmtIpAddrs(std::vector<MgmtIp>& out) const = 0;
    virtual int getMgmtRoutes(std::vector<MgmtRoute>& out) const = 0;
    virtual int getMgmtIp(IpAddr& addr, int& prefixLen) const = 0;
    virtual int getMgmtGateway(IpAddr& gateway) const = 0;
    virtual void getMgmtAdminIfName(std::string& name, bool sccp) const = 0;
    virtual void getMgmtAdminPort(std::string& port, bool sccp) const = 0;
    virtual int delMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                             uint16_t mtu, uint32_t metric) = 0;
    virtual int updMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                             uint16_t mtu, uint32_t metric) = 0;
    virtual int newMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                             uint16_t mtu, uint32_t metric) = 0;
    virtual int newMgmtIpAddr(const IpAddr& addr, int prefixLen, bool cluster) = 0;
    virtual int delMgmtIpAddr(const IpAddr& addr, bool cluster) = 0;
    virtual int delMgmtAll() = 0;
    virtual const std::string& getKernelMgmtDeviceName() const = 0;
    // now - then modulo 2^64: a counter that went down wrapped once.
    virtual uint64_t diffUint64(uint64_t now, uint64_t then);
    // The counters since `baseline`, from fresh counters of requestStats;
    // `out` stays as it was when requestStats reports a failure.
    virtual void diffStats(std::string name, _mgmt_if_counter_stat baseline, _mgmt_if_counter_stat& out);
    // Raw counters, for classes that keep baselines; the default reads none.
    virtual int requestStats(std::string& name, _mgmt_if_counter_stat& stats);
    virtual ~MgmtIfSvc();
};

// Address bytes and route domain; the prefix length kept inside the address
// value is not part of an address's identity.
bool sameAddr(const IpAddr& a, const IpAddr& b);

// Same interface and same address text; prefix length and cluster flag do not
// count.
bool operator==(const MgmtIfSvc::MgmtIp& a, const MgmtIfSvc::MgmtIp& b);
// Everything but the MTU option counts.
bool operator==(const MgmtIfSvc::MgmtRoute& a, const MgmtIfSvc::MgmtRoute& b);

}  // namespace Hal

#endif
