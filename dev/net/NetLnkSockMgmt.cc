// The changes of management addresses, their subnet routes in the
// management table and their source rules, and the interface rename.

#include <linux/fib_rules.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/LogDev.h"
#include "dev/net/NetLnkSock.h"
#include "dev/net/NetLnkSockIo.h"

namespace Hal {

namespace {

// Routing table ids as rtmsg and fib_rule_hdr carry them: pass 0 of mgmtRoute writes into
// kMainTable, pass 1 and every source rule use kMgmtTable.
uint8_t const kMainTable = 254;
uint8_t const kMgmtTable = 245;
uint32_t const kMgmtRulePrio = 245;
uint32_t const kMainRoutePrio = 9;
uint32_t const kRuleSeq = 101;
// Shared by route and rule changes: each request asks for an acknowledgement, and an add replaces
// a matching entry or creates a missing one.
uint16_t const kChangeFlags = NLM_F_REQUEST | NLM_F_ACK | NLM_F_REPLACE | NLM_F_CREATE;

// Process-wide, only growing.
uint32_t g_routeSeq = 200;
// Incremented before use, so the first address add and the first address delete each go out with
// sequence 1; route requests start at 201.
uint32_t g_addrAddSeq = 0;
uint32_t g_addrDelSeq = 0;

char const kSite[] = "NetLnkSockDev";

// Logs at debug level under kSite, tagged with the line the macro is used on.
#define NL_LOG(os) (os)(LOG_LVL_DEBUG, kSite, __LINE__, true)

// Appends one attribute at `off`; returns the next 4-byte boundary.
uint32_t addAttr(uint8_t* buf, uint32_t off, int type, void const* data, unsigned int len) {
    return off + NLA_ALIGN(NetLnkSock::setRtAttr(buf + off, type, data, len));
}

// Sends 4 bytes for an IPv4 address and 16 otherwise, as nlio::addrLen chooses.
uint32_t addAddr(uint8_t* buf, uint32_t off, int type, IpAddr const& a) {
    return addAttr(buf, off, type, nlio::addrBytes(a), nlio::addrLen(a));
}

uint8_t familyOf(IpAddr const& a) {
    return nlio::isV4(a) ? AF_INET : AF_INET6;
}

IpAddr subnetOf(IpAddr const& addr, unsigned int prefixLen) {
    IpAddr mask, subnet;
    mask.create_mask(prefixLen, addr.isV4());
    subnet.apply_netmask(addr, mask);
    return subnet;
}

}  // namespace

// Builds one route request per table pass into the shared msgBuf and reads each acknowledgement
// before the next pass reuses the buffer. sccp 1 writes only the management table, sccp 2 only the
// main table, and any other value both. Returns -1 if any non-delete pass was refused; a refused
// delete still returns 0.
int NetLnkSock::mgmtRoute(NETLINK_ACT act, std::string const& name, IpAddr const& dest, int prefixLen,
                          IpAddr const& gateway, IpAddr const* prefsrc, uint16_t mtu, uint32_t metric,
                          int sccp) {
    // The session's socket is closed however the function leaves, including the route-domain
    // throws below.
    nlio::Session s;
    LogDev::Ostream os;
    NL_LOG(os) << "NetLnkSock::mgmtRoute called, arguments:" << std::endl;
    NL_LOG(os) << "Operation:" << static_cast<int>(act) << " Dest:" << dest.to_string(0, 0) << std::endl;
    NL_LOG(os) << "Prefix Length:" << prefixLen
               << " PrefSrc:" << (prefsrc != nullptr ? prefsrc->to_string(0, 0) : std::string("null"))
               << " Gateway:" << gateway.to_string(0, 0) << " sccp:" << sccp << std::endl;

    IpAddr const none;
    // A gateway equal to a default-constructed IpAddr means the route points out of the interface,
    // so the index is looked up only in that case.
    bool viaLink = gateway == none;
    int index = viaLink ? ifIndex(name) : 0;
    bool del = act == NETLINK_DEL;
    int rc = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if ((sccp == 1 && pass == 0) || (sccp == 2 && pass == 1))
            continue;
        uint32_t off = NLMSG_LENGTH(sizeof(rtmsg));
        std::memset(msgBuf, 0, off);
        // The length is written as 0 here and patched once every attribute has been appended.
        nlio::header(msgBuf, 0, del ? RTM_DELROUTE : RTM_NEWROUTE, kChangeFlags, ++g_routeSeq);
        uint8_t* rt = msgBuf + NLMSG_HDRLEN;
        rt[0] = familyOf(dest);
        rt[1] = static_cast<uint8_t>(prefixLen);
        rt[4] = pass == 0 ? kMainTable : kMgmtTable;
        rt[5] = RTPROT_BOOT;
        rt[6] = RT_SCOPE_UNIVERSE;
        rt[7] = RTN_UNICAST;

        // These checks run before the first send, so an address with a route domain sends nothing.
        if (dest.routeDomain() != 0) {
            NL_LOG(os) << "NetLnkSock::mgmtRoute dest has non-zero route-domain" << std::endl;
            throw NlIpAddrErr();
        }
        if (gateway.routeDomain() != 0) {
            NL_LOG(os) << "NetLnkSock::mgmtRoute gateway has non-zero route-domain" << std::endl;
            throw NlIpAddrErr();
        }
        if (prefsrc != nullptr && prefsrc->routeDomain() != 0) {
            NL_LOG(os) << "NetLnkSock::mgmtRoute pref_src has non-zero route-domain" << std::endl;
            throw NlIpAddrErr();
        }

        // Every address goes in the destination's family.
        unsigned int alen = nlio::addrLen(dest);
        // A zero prefix is a default route, which carries no RTA_DST.
        if (prefixLen != 0)
            off = addAttr(msgBuf, off, RTA_DST, nlio::addrBytes(dest), alen);
        if (viaLink) {
            rt[6] = RT_SCOPE_LINK;
            uint32_t oif = static_cast<uint32_t>(index);
            off = addAttr(msgBuf, off, RTA_OIF, &oif, 4);
        } else {
            // Addresses are laid out in 16 bytes, so for an IPv4 destination only the last 4 bytes
            // of the gateway are sent. This keeps the gateway in the destination's family and
            // length.
            off = addAttr(msgBuf, off, RTA_GATEWAY, nlio::isV4(dest) ? gateway.bytes() + 12 : gateway.bytes(),
                          alen);
        }
        if (prefsrc != nullptr && !(*prefsrc == none))
            off = addAttr(msgBuf, off, RTA_PREFSRC,
                          nlio::isV4(dest) ? prefsrc->bytes() + 12 : prefsrc->bytes(), alen);
        if (mtu != 0) {
            // The MTU as the kernel reads it: nested inside the metrics.
            uint32_t start = off;
            // Reserves the nest header and fills it in after the MTU attribute. Its length then
            // covers its own 4 bytes plus the aligned MTU attribute.
            off += 4;
            uint32_t value = mtu;
            off = addAttr(msgBuf, off, RTAX_MTU, &value, 4);
            nlio::wr16(msgBuf + start, static_cast<uint16_t>(off - start));
            nlio::wr16(msgBuf + start + 2, RTA_METRICS);
        }
        // The main-table route always gets priority 9; the caller's metric applies only in the
        // management table.
        uint32_t prio = pass == 0 ? kMainRoutePrio : metric;
        off = addAttr(msgBuf, off, RTA_PRIORITY, &prio, 4);
        nlio::wr32(msgBuf, off);

        send(s.sock, off);
        int type = 0;
        int err = receiveAck(s.sock, type);
        // A wrong reply type or an error does not stop the loop, so the second pass is still tried
        // after the first one fails.
        if (type != NLMSG_ERROR) {
            NL_LOG(os) << "Kernel returns wrong msg type: " << type << std::endl;
            if (!del)
                rc = -1;
        } else if (err != 0) {
            NL_LOG(os) << "Kernel returns error (probably not existed): " << std::strerror(-err) << std::endl;
            NL_LOG(os) << "Mgmt Operation:" << static_cast<int>(act) << " Dest:" << dest.to_string(0, 0)
                       << std::endl;
            NL_LOG(os) << "Prefix Length:" << prefixLen << " Gateway:" << gateway.to_string(0, 0)
                       << " sccp:" << sccp << std::endl;
            // A missing route is the normal case of a renewal's delete.
            if (!del)
                rc = -1;
        } else {
            NL_LOG(os) << "mgmtRoute succeed! " << std::endl;
        }
    }
    return rc;
}

// Adds or deletes the rule that sends traffic from exactly this address (source length 32 or 128)
// to the management table at priority 245. Only a failed add returns -1.
int NetLnkSock::mgmtRule(NETLINK_ACT act, IpAddr const& addr) {
    nlio::Session s;
    bool del = act == NETLINK_DEL;
    uint32_t off = NLMSG_LENGTH(sizeof(fib_rule_hdr));
    std::memset(msgBuf, 0, off);
    // Every rule request uses the same fixed sequence number.
    nlio::header(msgBuf, 0, del ? RTM_DELRULE : RTM_NEWRULE, kChangeFlags, kRuleSeq);
    uint8_t* frh = msgBuf + NLMSG_HDRLEN;
    frh[0] = familyOf(addr);
    frh[2] = nlio::isV4(addr) ? 32 : 128;
    frh[4] = kMgmtTable;
    frh[5] = 3;
    frh[7] = FR_ACT_TO_TBL;
    if (addr.routeDomain() != 0)
        throw NlIpAddrErr();
    off = addAddr(msgBuf, off, FRA_SRC, addr);
    uint32_t prio = kMgmtRulePrio;
    off = addAttr(msgBuf, off, FRA_PRIORITY, &prio, 4);
    nlio::wr32(msgBuf, off);
    send(s.sock, off);
    int type = 0;
    int err = receiveAck(s.sock, type);
    // A delete of a missing rule is normal; a refused add is not.
    if (!del && (type != NLMSG_ERROR || err != 0))
        return -1;
    return 0;
}

// Adds the address unless mgmtIsIpExisted reports it. Then it can rebuild the subnet route in the
// management table, and it always rebuilds the source rule. Each rebuild deletes first, ignoring
// the result, so a stale entry is replaced. A kernel refusal of the address add throws; a failed
// route or rule add only gives -1.
int NetLnkSock::mgmtIpAdd(std::string const& name, IpAddr const& addr, int prefixLen, bool withRoute) {
    nlio::Session s;
    // Checked after the session opens; the throw sets ENAMETOOLONG and the session closes the
    // socket.
    if (!nlio::nameFits(name))
        nlio::nameTooLong();
    LogDev::Ostream os;
    NL_LOG(os) << "mgmtIpAddr called -" << std::endl;
    int index = ifIndex(name);

    if (!mgmtIsIpExisted(name, addr, static_cast<unsigned>(prefixLen), true)) {
        uint32_t off = NLMSG_LENGTH(sizeof(ifaddrmsg));
        std::memset(msgBuf, 0, off);
        // Without NLM_F_REPLACE or NLM_F_CREATE, this request adds a new address and does not
        // replace one.
        nlio::header(msgBuf, 0, RTM_NEWADDR, NLM_F_REQUEST | NLM_F_ACK, ++g_addrAddSeq);
        msgBuf[16] = familyOf(addr);
        msgBuf[17] = static_cast<uint8_t>(prefixLen);
        nlio::wr32(msgBuf + 20, static_cast<uint32_t>(index));
        if (nlio::isV4(addr)) {
            IpAddr mask;
            mask.create_mask(static_cast<unsigned>(prefixLen), true);
            IpAddr bcast;
            bcast.setV4(addr.v4() | ~mask.v4());
            off = addAddr(msgBuf, off, IFA_LOCAL, addr);
            off = addAddr(msgBuf, off, IFA_ADDRESS, addr);
            off = addAddr(msgBuf, off, IFA_BROADCAST, bcast);
        } else {
            if (addr.routeDomain() != 0)
                throw NlIpAddrErr();
            off = addAddr(msgBuf, off, IFA_LOCAL, addr);
            off = addAddr(msgBuf, off, IFA_ADDRESS, addr);
        }
        nlio::wr32(msgBuf, off);
        send(s.sock, off);
        int type = 0;
        int err = receiveAck(s.sock, type);
        if (type != NLMSG_ERROR)
            throw NlIpAddrRTErr();
        if (err != 0)
            throw NlIpAddrErr();
    }

    int rc = 0;
    // mgmtRoute reuses msgBuf, which is safe here only because the address request's
    // acknowledgement has already been read.
    if (withRoute) {
        NL_LOG(os) << "mgmtRoute create called -" << std::endl;
        IpAddr subnet = subnetOf(addr, static_cast<unsigned>(prefixLen));
        IpAddr const none;
        mgmtRoute(NETLINK_DEL, name, subnet, prefixLen, none, &addr, 0, 0, 1);
        if (mgmtRoute(NETLINK_ADD, name, subnet, prefixLen, none, &addr, 0, 0, 1) != 0)
            rc = -1;
    }
    mgmtRule(NETLINK_DEL, addr);
    if (mgmtRule(NETLINK_ADD, addr) != 0)
        rc = -1;
    return rc;
}

// Finds the address's prefix from a fresh dump, deletes the address, and then deletes its source
// rule. The subnet route is left in place.
int NetLnkSock::mgmtIpDel(std::string const& name, IpAddr const& addr) {
    nlio::Session s;
    LogDev::Ostream os;
    NL_LOG(os) << "mgmtIpDel called -" << std::endl;
    int index = ifIndex(name);
    // The cache is emptied before mgmtIpDump(index), so mgmtGetIpPrefix reads only what this dump
    // leaves.
    ipCache.clear();
    mgmtIpDump(index);
    unsigned int prefix = 0;
    mgmtGetIpPrefix(index, prefix, addr);
    // A prefix of 0 is taken as not found: nothing is sent and -1 is returned.
    if (prefix == 0) {
        NL_LOG(os) << "mgmtIpDel - zero prefix length. delete ignored." << std::endl;
        return -1;
    }
    uint32_t off = NLMSG_LENGTH(sizeof(ifaddrmsg));
    std::memset(msgBuf, 0, off);
    nlio::header(msgBuf, 0, RTM_DELADDR, NLM_F_REQUEST | NLM_F_ACK, ++g_addrDelSeq);
    msgBuf[16] = familyOf(addr);
    msgBuf[17] = static_cast<uint8_t>(prefix);
    nlio::wr32(msgBuf + 20, static_cast<uint32_t>(index));
    off = addAddr(msgBuf, off, IFA_LOCAL, addr);
    off = addAddr(msgBuf, off, IFA_ADDRESS, addr);
    nlio::wr32(msgBuf, off);
    send(s.sock, off);
    int type = 0;
    int err = receiveAck(s.sock, type);
    // An address gone since the dump is as good as deleted; any other
    // refusal keeps its rule, which still routes the address's traffic.
    if (type != NLMSG_ERROR || (err != 0 && err != -EADDRNOTAVAIL)) {
        NL_LOG(os) << "mgmtIpDel - kernel refused the delete: "
                   << (type == NLMSG_ERROR ? std::strerror(-err) : "no acknowledgement") << std::endl;
        return -1;
    }
    // Reached only once the address is gone, so a rule is never removed from an address that still
    // exists.
    mgmtRule(NETLINK_DEL, addr);
    NL_LOG(os) << "mgmtIpDel done -" << std::endl;
    return 0;
}

int NetLnkSock::mgmtIpDelAll(std::string const& name) {
    int index = ifIndex(name);
    ipCache.clear();
    mgmtIpDump(index);
    // Iterates over a copy, because each mgmtIpDel clears and refills ipCache. Looping over the
    // member itself would invalidate the iteration. Per-address failures are ignored and 0 is
    // always returned.
    std::vector<MgmtIp> copy = ipCache;
    for (MgmtIp const& r : copy)
        mgmtIpDel(name, r.addr);
    return 0;
}

// Works on ipCache as it currently stands, so the caller must have filled it. Entries on other
// interfaces or with other prefix lengths are skipped.
void NetLnkSock::mgmtDelRuleRoute(int index, std::string const& name, unsigned int prefixLen) {
    std::vector<MgmtIp> copy = ipCache;
    IpAddr const none;
    for (MgmtIp const& r : copy) {
        if (static_cast<int>(r.index) != index || r.prefixlen != prefixLen)
            continue;
        mgmtRule(NETLINK_DEL, r.addr);
        // A secondary address shares its subnet with a primary address, so the subnet route is
        // removed only for primary addresses.
        if ((r.flags & IFA_F_SECONDARY) == 0)
            mgmtRoute(NETLINK_DEL, name, subnetOf(r.addr, r.prefixlen), r.prefixlen, none, &r.addr, 0, 0, 1);
    }
}

namespace {

// An interface socket closed on every way out.
struct IfSock {
    int fd;
    // A datagram socket serves only as the handle for the interface ioctls; fd stays negative if
    // it could not be opened.
    IfSock() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~IfSock() {
        if (fd >= 0)
            close(fd);
    }
};

// The names have passed nameFits, so copying at most 15 bytes into the zeroed ifreq keeps the
// terminator.
void ifName(ifreq& ifr, std::string const& name) {
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, name.data(), name.size());
}

}  // namespace

// Takes the interface down, renames it and brings it up under the new name, all under the class
// lock. If the new name already answers SIOCGIFFLAGS, this is treated as done and 0 is returned
// without touching the current interface.
int NetLnkSock::mgmtDevRename(std::string& current, std::string& newName) {
    std::lock_guard<DevMutex> g(lock_);
    if (!nlio::nameFits(current) || !nlio::nameFits(newName)) {
        errno = ENAMETOOLONG;
        std::perror("dev SIOCSIFNAME");
        return -1;
    }
    IfSock sock;
    if (sock.fd < 0) {
        std::perror("Socket");
        return -1;
    }
    ifreq ifr;
    ifName(ifr, newName);
    if (ioctl(sock.fd, SIOCGIFFLAGS, &ifr) == 0)
        return 0;

    ifName(ifr, current);
    if (ioctl(sock.fd, SIOCGIFFLAGS, &ifr) != 0) {
        std::perror("Old dev SIOCGIFFLAGS");
        return -1;
    }
    short kept = ifr.ifr_flags;
    // The kernel refuses to rename an interface that is up, so all flags except IFF_UP are written
    // back.
    ifr.ifr_flags = static_cast<short>(kept & ~IFF_UP);
    if (ioctl(sock.fd, SIOCSIFFLAGS, &ifr) != 0) {
        std::perror("Old dev SIOCSIFFLAGS");
        return -1;
    }

    // The ifreq is cleared again because ifr_newname shares storage with the flags just written.
    ifName(ifr, current);
    std::memcpy(ifr.ifr_newname, newName.data(), newName.size());
    if (ioctl(sock.fd, SIOCSIFNAME, &ifr) != 0) {
        std::perror("dev SIOCSIFNAME");
        // The interface keeps its name; it must not stay down as well.
        ifName(ifr, current);
        ifr.ifr_flags = kept;
        if (ioctl(sock.fd, SIOCSIFFLAGS, &ifr) != 0)
            std::perror("Old dev SIOCSIFFLAGS");
        return -1;
    }

    ifName(ifr, newName);
    // The renamed interface is brought up even if it was down before the rename.
    ifr.ifr_flags = static_cast<short>(kept | IFF_UP);
    if (ioctl(sock.fd, SIOCSIFFLAGS, &ifr) != 0) {
        std::perror("dev SIOCSIFFLAGS");
        return -1;
    }
    return 0;
}

}  // namespace Hal
