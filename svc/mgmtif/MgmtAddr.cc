/*
 * Keeps the management addresses and routes of the kernel management device in two ordered
 * records, installs each change through the rtnetlink socket and replays the records when needed.
 * Public methods take the class-wide lock and call protected helpers (findMgmtIp, findMgmtGateway,
 * restoreIpRoutes, pingGateway) that expect it to be held already. Address changes update
 * cluster_, which decides whether an address is installed with a source route. After additions,
 * updates and restores, pingGateway announces the first address to the gateway of the first
 * default route.
 */
#include "svc/mgmtif/MgmtAddr.h"

#include <algorithm>
#include <mutex>
#include <ostream>

#include "core/HalSysExeCmd.h"
#include "core/LogDev.h"
#include "dev/net/NetLnkSock.h"

namespace Hal {

// One mutex shared by every MgmtAddr instance; the nested guard in newMgmtIpAddr_ takes the same
// lock a second time.
template <>
DevMutex StaticLockable<MgmtAddr>::lock_("MgmtAddr");

namespace {

char const kSite[] = "MgmtAddr";

// Debug-level log entry tagged with this file's site name and the calling line.
#define MA_LOG(os) (os)(LOG_LVL_DEBUG, kSite, __LINE__, true)

typedef std::lock_guard<DevMutex> Guard;

// :: or 0.0.0.0 in any route domain, or the default value.
bool unspecified(IpAddr const& a) {
    // The default-constructed value counts as unspecified before any bytes are examined.
    if (a == IpAddr()) {
        return true;
    }
    uint8_t const* b = a.bytes();
    for (int i = 0; i < 8; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    bool zero = b[8] == 0 && b[9] == 0 && b[10] == 0 && b[11] == 0;
    bool mapped = b[8] == 0 && b[9] == 0 && b[10] == 0xFF && b[11] == 0xFF;
    return (zero || mapped) && b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0;
}

// IPv4 means stored in the mapped form ::ffff:a.b.c.d; the last four bytes are not checked.
bool isV4(IpAddr const& a) {
    uint8_t const* b = a.bytes();
    for (int i = 0; i < 8; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return b[8] == 0 && b[9] == 0 && b[10] == 0xFF && b[11] == 0xFF;
}

std::string text(IpAddr const& a) {
    return a.to_string(0, 0);
}

// The identity updMgmtRoute searches by is device, destination and prefix length only, so a record
// with a changed gateway, source, MTU or metric still matches.
bool sameKey(MgmtIfSvc::MgmtRoute const& r, std::string const& dev, IpAddr const& dest, int prefixLen) {
    return r.ifname == dev && sameAddr(r.dest, dest) && r.prefixLen == prefixLen;
}

MgmtIfSvc::MgmtRoute routeEntry(std::string const& dev, IpAddr const& dest, int prefixLen,
                                IpAddr const& gateway, IpAddr const* prefsrc, uint16_t mtu, uint32_t metric) {
    MgmtIfSvc::MgmtRoute r;
    r.ifname = dev;
    r.dest = dest;
    r.prefixLen = prefixLen;
    r.gateway = gateway;
    // A null prefsrc is recorded as the default address.
    r.prefsrc = prefsrc != nullptr ? *prefsrc : IpAddr();
    r.mtu = mtu;
    r.metric = metric;
    return r;
}

// Matches a default route (unspecified destination, prefix 0) that has no gateway; newMgmtRoute
// and updMgmtRoute skip it and report 0.
bool refused(IpAddr const& dest, int prefixLen, IpAddr const& gateway) {
    return unspecified(dest) && prefixLen == 0 && unspecified(gateway);
}

}  // namespace

MgmtAddr::MgmtAddr() : netLnk_(&NetLnkSock::instance()) {}

MgmtAddr::~MgmtAddr() = default;

int MgmtAddr::getMgmtIpAddrs(std::vector<MgmtIp>& out) const {
    Guard g(lock_);
    out = addrs_;
    return 0;
}

int MgmtAddr::getMgmtRoutes(std::vector<MgmtRoute>& out) const {
    Guard g(lock_);
    out = routes_;
    return 0;
}

int MgmtAddr::getMgmtIp(IpAddr& addr, int& prefixLen) const {
    Guard g(lock_);
    return findMgmtIp(addr, prefixLen);
}

int MgmtAddr::getMgmtGateway(IpAddr& gateway) const {
    Guard g(lock_);
    return findMgmtGateway(gateway);
}

// Callers hold the lock. The first recorded address is the management IP, so insertion order
// decides which one that is.
int MgmtAddr::findMgmtIp(IpAddr& addr, int& prefixLen) const {
    if (addrs_.empty()) {
        return -1;
    }
    addr = addrs_.front().addr;
    prefixLen = addrs_.front().prefixLen;
    return 0;
}

// Returns the first route in record order with prefix 0 and an unspecified destination; the
// route's device is not checked.
int MgmtAddr::findMgmtGateway(IpAddr& gateway) const {
    for (MgmtRoute const& r : routes_) {
        if (r.prefixLen == 0 && unspecified(r.dest)) {
            gateway = r.gateway;
            return 0;
        }
    }
    return -1;
}

int MgmtAddr::newMgmtIpAddr(const IpAddr& addr, int prefixLen, bool cluster) {
    Guard g(lock_);
    return newMgmtIpAddr_(addr, prefixLen, cluster);
}

int MgmtAddr::newMgmtIpAddr_(const IpAddr& addr, int prefixLen, bool cluster) {
    Guard g(lock_);
    std::string const& dev = getKernelMgmtDeviceName();
    MgmtIp entry;
    entry.ifname = dev;
    entry.addr = addr;
    entry.prefixLen = prefixLen;
    entry.cluster = cluster;
    LogDev::Ostream os;
    MA_LOG(os) << "insert new mgmt ip via netlink: "
               << "intfc:" << dev << " "
               << "addr:" << text(addr) << " "
               << "cluster ip:" << (cluster ? "TRUE" : " FALSE") << " " << std::endl;
    // An ordinary address added beside a cluster address leaves the source
    // route to the cluster address.
    int result = netLnk_->mgmtIpAdd(dev, addr, prefixLen, cluster || !cluster_);
    // Set only after the add, so the flag passed above reflects the cluster state from before this
    // address.
    if (cluster) {
        cluster_ = true;
    }
    // Asked after the add. An error from mgmtIpAdd does not stop the recording and restore below.
    bool primary = netLnk_->mgmtIsIpPrimary(dev, addr, static_cast<unsigned>(prefixLen));
    // Duplicates match by device and address text only, so re-adding with another prefix or
    // cluster flag keeps the first record.
    if (std::find(addrs_.begin(), addrs_.end(), entry) == addrs_.end()) {
        addrs_.push_back(entry);
    }
    // A new primary address triggers a replay of every recorded address and of the device's
    // recorded routes.
    if (primary) {
        restoreIpRoutes(dev);
    }
    pingGateway();
    return result;
}

int MgmtAddr::delMgmtIpAddr(const IpAddr& addr, bool cluster) {
    Guard g(lock_);
    std::string const& dev = getKernelMgmtDeviceName();
    LogDev::Ostream os;
    MA_LOG(os) << "delMgmtIpAddr called " << std::endl;
    // prefixLen and cluster keep their defaults because MgmtIp equality ignores them.
    MgmtIp key;
    key.ifname = dev;
    key.addr = addr;
    bool primary = false;
    auto found = std::find(addrs_.begin(), addrs_.end(), key);
    if (found != addrs_.end()) {
        // Primary status is read before the kernel delete, using the recorded prefix.
        primary = netLnk_->mgmtIsIpPrimary(dev, addr, static_cast<unsigned>(found->prefixLen));
        MA_LOG(os) << "deleted mgmt ip via netlink: "
                   << "intfc:" << found->ifname << " "
                   << "ipaddr:" << text(found->addr) << " "
                   << "is cluster ip: " << (found->cluster ? 1 : 0) << " "
                   << "is primary: " << (primary ? 1 : 0) << " " << std::endl;
        addrs_.erase(std::remove(addrs_.begin(), addrs_.end(), key), addrs_.end());
    }
    // The kernel delete runs even when no record matched.
    int result = netLnk_->mgmtIpDel(dev, addr);
    // Cleared from the argument, not from the cluster flag of the record that was found.
    if (cluster) {
        cluster_ = false;
    }
    // Replays when the removed address was primary or no cluster address is flagged;
    // restoreIpRoutes sets cluster_ again if a recorded cluster address remains.
    if (primary || !cluster_) {
        restoreIpRoutes(dev);
    }
    return result;
}

void MgmtAddr::restoreIpRoutes(std::string const& device) {
    LogDev::Ostream os;
    MA_LOG(os) << "restoreIpRoute called " << std::endl;
    for (MgmtIp const& a : addrs_) {
        // Read for each address: once a cluster record has been passed, cluster_ is true and later
        // addresses are re-added without the source route. With records [A, C(cluster), B] and
        // cluster_ false, A gets true, C gets true and B gets false.
        bool srcRoute = !cluster_;
        MA_LOG(os) << "updSrcRoute " << (srcRoute ? 1 : 0) << std::endl;
        netLnk_->mgmtIpAdd(a.ifname, a.addr, a.prefixLen, srcRoute);
        if (a.cluster) {
            cluster_ = true;
        }
    }
    // Only routes recorded for this device are replayed, and all of them as adds.
    for (MgmtRoute const& r : routes_) {
        if (r.ifname == device) {
            netLnk_->mgmtRoute(NetLnkSock::NETLINK_ADD, device, r.dest, r.prefixLen, r.gateway, &r.prefsrc,
                               r.mtu, r.metric, 0);
        }
    }
    pingGateway();
}

int MgmtAddr::backupRoutes() {
    Guard g(lock_);
    if (addrs_.empty()) {
        return 0;
    }
    // Uses the current device name, not each record's ifname.
    std::string const& dev = getKernelMgmtDeviceName();
    for (MgmtRoute const& r : routes_) {
        netLnk_->mgmtRoute(NetLnkSock::NETLINK_ADD, dev, r.dest, r.prefixLen, r.gateway, &r.prefsrc, r.mtu,
                           r.metric, 0);
    }
    return 0;
}

int MgmtAddr::newMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                           uint16_t mtu, uint32_t metric) {
    Guard g(lock_);
    std::string const& dev = getKernelMgmtDeviceName();
    LogDev::Ostream os;
    MA_LOG(os) << "newMgmtRoute: "
               << "dest:" << text(dest) << " "
               << "prefixlen:" << prefixLen << " Gateway:" << text(gateway) << std::endl;
    if (refused(dest, prefixLen, gateway)) {
        MA_LOG(os) << "Sanity check failed" << std::endl;
        return 0;
    }
    MgmtRoute entry = routeEntry(dev, dest, prefixLen, gateway, prefsrc, mtu, metric);
    // MTU is not part of route equality, so an entry that differs only in MTU is not recorded
    // again and the record keeps its old MTU.
    if (std::find(routes_.begin(), routes_.end(), entry) == routes_.end()) {
        routes_.push_back(entry);
        MA_LOG(os) << "newMgmtRoute: Not found in cache, add it" << std::endl;
    }
    MA_LOG(os) << "call NetLnkSock Create operation" << std::endl;
    // Installed in the kernel whether or not it was already recorded.
    int result =
        netLnk_->mgmtRoute(NetLnkSock::NETLINK_ADD, dev, dest, prefixLen, gateway, prefsrc, mtu, metric, 0);
    pingGateway();
    return result;
}

int MgmtAddr::updMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                           uint16_t mtu, uint32_t metric) {
    Guard g(lock_);
    std::string const& dev = getKernelMgmtDeviceName();
    IpAddr src = prefsrc != nullptr ? *prefsrc : IpAddr();
    LogDev::Ostream os;
    MA_LOG(os) << "updMgmtRoute: "
               << "dest:" << text(dest) << " prefixlen:" << prefixLen << " prefsrc:" << text(src)
               << " Gateway:" << text(gateway) << std::endl;
    if (refused(dest, prefixLen, gateway)) {
        MA_LOG(os) << "Sanity check failed" << std::endl;
        return 0;
    }
    // Looked up by device, destination and prefix only; the first match is updated in place.
    auto found = std::find_if(routes_.begin(), routes_.end(),
                              [&](MgmtRoute const& r) { return sameKey(r, dev, dest, prefixLen); });
    if (found != routes_.end()) {
        MA_LOG(os) << "updMgmtRoute: update cache, deletion/readd"
                   << "dest:" << text(dest) << " "
                   << "prefixlen:" << prefixLen << " Gateway:" << text(gateway) << "mtu:" << mtu
                   << "Metric:" << metric << std::endl;
        // The kernel route is deleted using its old values before the new ones are stored and
        // re-added.
        netLnk_->mgmtRoute(NetLnkSock::NETLINK_DEL, dev, dest, prefixLen, found->gateway, &found->prefsrc,
                           found->mtu, found->metric, 0);
        found->gateway = gateway;
        found->prefsrc = src;
        found->mtu = mtu;
        found->metric = metric;
    } else {
        MA_LOG(os) << "updMgmtRoute: not found, add to cache"
                   << "dest:" << text(dest) << " "
                   << "prefixlen:" << prefixLen << " Gateway:" << text(gateway) << " prefsrc:" << text(src)
                   << " mtu:" << mtu << " Metric:" << metric << std::endl;
        routes_.push_back(routeEntry(dev, dest, prefixLen, gateway, prefsrc, mtu, metric));
    }
    int result =
        netLnk_->mgmtRoute(NetLnkSock::NETLINK_ADD, dev, dest, prefixLen, gateway, prefsrc, mtu, metric, 0);
    pingGateway();
    return result;
}

int MgmtAddr::delMgmtRoute(const IpAddr& dest, int prefixLen, const IpAddr& gateway, const IpAddr* prefsrc,
                           uint16_t mtu, uint32_t metric) {
    Guard g(lock_);
    std::string const& dev = getKernelMgmtDeviceName();
    // A record is removed only if it matches in everything but MTU; the kernel delete is sent
    // either way.
    MgmtRoute entry = routeEntry(dev, dest, prefixLen, gateway, prefsrc, mtu, metric);
    if (std::find(routes_.begin(), routes_.end(), entry) != routes_.end()) {
        LogDev::Ostream os;
        MA_LOG(os) << "delMgmtRoute: remove cache entry" << std::endl;
        routes_.erase(std::remove(routes_.begin(), routes_.end(), entry), routes_.end());
    }
    return netLnk_->mgmtRoute(NetLnkSock::NETLINK_DEL, dev, dest, prefixLen, gateway, prefsrc, mtu, metric,
                              0);
}

// The records are kept, so restoreIpRoutes or backupRoutes can install them again.
int MgmtAddr::delMgmtAll() {
    Guard g(lock_);
    return netLnk_->mgmtIpDelAll(getKernelMgmtDeviceName());
}

// Callers hold the lock. Returns without doing anything when there is no recorded address or no
// default route.
void MgmtAddr::pingGateway() {
    IpAddr addr;
    int prefixLen = 0;
    if (findMgmtIp(addr, prefixLen) != 0) {
        return;
    }
    IpAddr gateway;
    if (findMgmtGateway(gateway) != 0) {
        return;
    }
    // Both texts come from the address class, never from the caller: the
    // line cannot carry anything but an address.
    std::string cmd;
    // An IPv4 gateway needs an IPv4 source, and arping sends one unsolicited ARP from addr;
    // otherwise the IPv6 gateway is pinged once.
    if (isV4(gateway)) {
        if (!isV4(addr)) {
            return;
        }
        cmd = "arping -Uq -c 1 -w 1 -s " + text(addr) + " " + text(gateway);
    } else {
        cmd = "ping6 -q -c 1 -w 1 " + text(gateway);
    }
    // All output of the command is discarded.
    cmd += " &> /dev/null";
    LogDev::Ostream os;
    MA_LOG(os) << "pingGateway"
               << ": ping from " << text(addr) << " to gateway " << text(gateway) << std::endl;
    HalSysExeCmd::threadedSystemCmd(cmd);
}

}  // namespace Hal
