/*
 * Talks rtnetlink to the kernel for NetLnkSock. Requests are built in the shared msgBuf, and
 * replies are walked message by message and attribute by attribute, bounded by the received
 * lengths. Link dumps fill the name-to-MAC map behind getMac and getIfMacs, which is refilled only
 * after reset empties it. Address dumps append MgmtIp records to ipCache, and the address queries
 * search it by interface index, prefix length and address, usually clearing and refilling it
 * first. A malformed link-dump reply raises the length or sequence error with errno at EPROTO.
 */
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <loki/Singleton.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>

#include "core/LogDev.h"
#include "dev/net/NetLnkSock.h"
#include "dev/net/NetLnkSockIo.h"

namespace Hal {

char const nlPrefix[] = "Network Socket";
char const nlOpenEStr[] = "Open Error";
char const nlBindEStr[] = "Bind Error";
char const nlNameEStr[] = "Name Error";
char const nlSendEStr[] = "Send Error";
char const nlRecvEStr[] = "Recv Error";
char const nlLenEStr[] = "Length Error";
char const nlSeqEStr[] = "Sequence Error";
char const nlOverrunEStr[] = "Overrun Error";
char const nlReplyEStr[] = "Reply Error";
char const nlIpAddrEStr[] = "IP Addr changes Error";
char const nlIpAddrRTEStr[] = "IP Addr changes Reply Type Error";

// The named mutex that getMac, getIfMacs and reset hold around ifMacs.
template <>
DevMutex StaticLockable<NetLnkSock>::lock_("NetLnkSock");

namespace {

// Loki's holder creates the one NetLnkSock with new on the first Instance() call; the
// single-threaded policy puts no lock around that creation.
typedef Loki::SingletonHolder<NetLnkSock, Loki::CreateUsingNew, Loki::DefaultLifetime, Loki::SingleThreaded>
    NetLnkSockHolder;

// Process-wide, only growing: the address dumps' sequence numbers.
uint32_t g_addrDumpSeq = 0;

// Sets errno to EPROTO before throwing, so these errno-based errors are raised with that value
// rather than a stale one.
[[noreturn]] void malformed(bool sequence = false) {
    errno = EPROTO;
    if (sequence)
        throw NlSeqErr();
    throw NlLenErr();
}

// Walks the attributes of one message from `start`, bounded by the message.
template <class F>
void walkAttrs(uint8_t const* msg, uint32_t msgLen, uint32_t start, F each) {
    // A start past the message end means there are no attributes.
    if (msgLen < start)
        return;
    uint32_t left = msgLen - start;
    uint8_t const* p = msg + start;
    while (left >= 4) {
        // Each attribute's 16-bit length counts its own 4-byte header; a length below 4 or beyond
        // what remains ends the walk quietly.
        uint16_t len = nlio::rd16(p);
        if (len < 4 || len > left)
            return;
        each(nlio::rd16(p + 2), p + 4, static_cast<uint32_t>(len - 4));
        // Steps are padded to 4 bytes, so a length of 10 steps 12. A step that reaches the end of
        // the message ends the walk, which also covers a last attribute whose padding lies past
        // the end.
        uint32_t step = NLA_ALIGN(len);
        if (step >= left)
            return;
        left -= step;
        p += step;
    }
}

// 4 bytes are an IPv4 address, 16 an IPv6 one; other lengths leave `out`.
void attrAddr(IpAddr& out, uint8_t const* data, uint32_t len) {
    if (len == 4) {
        uint32_t n;
        std::memcpy(&n, data, 4);
        out = IpAddr();
        // The kernel sends IPv4 addresses in network order; ntohl turns them into the host-order
        // value passed to setV4.
        out.setV4(ntohl(n));
    } else if (len == 16) {
        // Resetting first leaves nothing of the earlier value behind.
        out = IpAddr();
        out.setV6(data);
    }
}

}  // namespace

namespace nlio {

void open(NlSock& s) {
    s.fd = -1;
    s.fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    if (s.fd < 0)
        throw NlOpenErr();
    // The sequence starts from the current time, and each request adds to it.
    s.seq = static_cast<uint32_t>(time(nullptr));
    s.bind();
}

void close(NlSock& s) {
    if (s.fd >= 0)
        ::close(s.fd);
    // A second call finds -1 and does nothing.
    s.fd = -1;
}

bool isV4(IpAddr const& a) {
    return a.isV4();
}

unsigned int addrLen(IpAddr const& a) {
    return isV4(a) ? 4 : 16;
}

uint8_t const* addrBytes(IpAddr const& a) {
    // For IPv4 the four address bytes are the last four of the 16 that bytes() returns.
    return isV4(a) ? a.bytes() + 12 : a.bytes();
}

}  // namespace nlio

}  // namespace Hal

void NlSock::bind() {
    // An nl_pid of 0 in the bound address lets the kernel choose the port id. getsockname then
    // reads that id back into pid, which the link dump checks replies against.
    std::memset(&local, 0, sizeof local);
    local.nl_family = AF_NETLINK;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        throw Hal::NlBindErr();
    addrLen = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &addrLen) != 0)
        throw Hal::NlNameErr();
    pid = local.nl_pid;
}

namespace Hal {

NetLnkSock& NetLnkSock::instance() {
    return NetLnkSockHolder::Instance();
}

// The length written counts the 4-byte header but not the padding, so the caller aligns before
// placing the next attribute; a 4-byte IPv4 address writes length 8. data is not read when len is
// 0.
int NetLnkSock::setRtAttr(void* at, int type, void const* data, unsigned int len) {
    uint8_t* p = static_cast<uint8_t*>(at);
    nlio::wr16(p, static_cast<uint16_t>(len + 4));
    nlio::wr16(p + 2, static_cast<uint16_t>(type));
    if (len != 0)
        std::memcpy(p + 4, data, len);
    return static_cast<int>(len + 4);
}

bool NetLnkSock::parseNlMsg(nlmsghdr* msg, unsigned int left) {
    uint8_t const* p = reinterpret_cast<uint8_t const*>(msg);
    // The 16-bit message type sits at offset 4 of the header.
    switch (nlio::rd16(p + 4)) {
        case NLMSG_ERROR: {
            // The error code needs 20 bytes of the datagram and of the message.
            if (left < 20 || nlio::rd32(p) < 20)
                malformed();
            // The kernel's code follows the 16-byte header. 0 is a plain acknowledgement and does
            // not end the walk; any other code throws.
            if (nlio::rd32(p + 16) != 0)
                throw NlReplyErr();
            return false;
        }
        // DONE ends a dump.
        case NLMSG_DONE:
            return true;
        case NLMSG_OVERRUN:
            errno = EOVERFLOW;
            throw NlOverrunErr();
        case RTM_NEWLINK:
            parseRtMsg(msg);
            return false;
        case RTM_NEWADDR:
            parseIpMsg(msg);
            return false;
        // Other message types are skipped without being looked at.
        default:
            return false;
    }
}

void NetLnkSock::parseRtMsg(nlmsghdr* msg) {
    uint8_t const* p = reinterpret_cast<uint8_t const*>(msg);
    std::string name;
    std::vector<uint8_t> mac;
    bool haveName = false, haveMac = false;
    // Attributes start after the netlink header and the ifinfomsg.
    walkAttrs(p, nlio::rd32(p), NLMSG_HDRLEN + sizeof(ifinfomsg),
              [&](uint16_t type, uint8_t const* data, uint32_t len) {
                  if (type == IFLA_ADDRESS) {
                      // At most the 6 bytes of a MAC, never past the attribute.
                      mac.assign(data, data + (len < 6 ? len : 6));
                      haveMac = true;
                  } else if (type == IFLA_IFNAME) {
                      // The name stops at its NUL or at the attribute's end, whichever comes
                      // first.
                      name.assign(reinterpret_cast<char const*>(data),
                                  strnlen(reinterpret_cast<char const*>(data), len));
                      haveName = true;
                  }
              });
    // A link missing either attribute is skipped. map::insert keeps the first entry for a name, so
    // a later message for the same name does not replace it.
    if (haveName && haveMac)
        ifMacs.insert(std::make_pair(name, mac));
}

void NetLnkSock::parseIpMsg(nlmsghdr* msg) {
    uint8_t const* p = reinterpret_cast<uint8_t const*>(msg);
    uint32_t len = nlio::rd32(p);
    // Without its ifaddrmsg a message holds no address.
    if (len < NLMSG_HDRLEN + sizeof(ifaddrmsg))
        return;
    MgmtIp ip;
    // The ifaddrmsg follows the 16-byte header: family, prefix length, flags and scope as bytes 16
    // to 19, then the 32-bit index at offset 20.
    ip.family = p[16];
    ip.prefixlen = p[17];
    ip.flags = p[18];
    ip.scope = p[19];
    ip.index = nlio::rd32(p + 20);
    walkAttrs(p, len, NLMSG_HDRLEN + sizeof(ifaddrmsg), [&](uint16_t type, uint8_t const* data, uint32_t n) {
        // Addresses of any length other than 4 or 16 leave the field default constructed.
        if (type == IFA_ADDRESS)
            attrAddr(ip.addr, data, n);
        else if (type == IFA_BROADCAST)
            attrAddr(ip.bcast, data, n);
    });
    // Records are only appended; clearing the cache is up to the caller.
    ipCache.push_back(ip);
}

bool NetLnkSock::walkLinkDatagram(uint8_t const* buf, size_t len, uint32_t seq, uint32_t pid) {
    if (len < NLMSG_HDRLEN)
        malformed();
    size_t left = len;
    uint8_t const* p = buf;
    bool done = false;
    for (;;) {
        // Every message must fit the datagram and carry our port id, or the length error is
        // raised; a sequence other than the request's raises the sequence error.
        uint32_t msgLen = nlio::rd32(p);
        if (msgLen < NLMSG_HDRLEN || msgLen > left || nlio::rd32(p + 12) != pid)
            malformed();
        if (nlio::rd32(p + 8) != seq)
            malformed(true);
        done = parseNlMsg(reinterpret_cast<nlmsghdr*>(const_cast<uint8_t*>(p)), static_cast<unsigned>(left));
        // The aligned step is clamped to what is left, so a last message without padding still
        // ends exactly at the datagram's end.
        size_t step = NLMSG_ALIGN(msgLen);
        if (step > left)
            step = left;
        left -= step;
        p += step;
        // Stops at the end of the dump or when too few bytes remain for another header.
        if (done || left < NLMSG_HDRLEN)
            break;
    }
    // Leftover bytes, whether after DONE or as a short tail, raise the length error.
    if (left != 0)
        malformed();
    return done;
}

// Unlike the link walk, this checks neither port nor sequence. A bad length ends the walk with
// false rather than an error, so the caller keeps receiving; an error message can still throw
// through parseNlMsg.
bool NetLnkSock::walkAddrDatagram(uint8_t const* buf, size_t len) {
    size_t left = len;
    uint8_t const* p = buf;
    while (left >= NLMSG_HDRLEN) {
        uint32_t msgLen = nlio::rd32(p);
        if (msgLen < NLMSG_HDRLEN || msgLen > left)
            break;
        if (parseNlMsg(reinterpret_cast<nlmsghdr*>(const_cast<uint8_t*>(p)), static_cast<unsigned>(left)))
            return true;
        size_t step = NLMSG_ALIGN(msgLen);
        if (step > left)
            step = left;
        left -= step;
        p += step;
    }
    return false;
}

void NetLnkSock::send(NlSock& s, size_t len) {
    // A zeroed address with nl_pid 0 is the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(s.fd, msgBuf, len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        throw NlSendErr();
}

size_t NetLnkSock::receive(NlSock& s) {
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(s.fd, msgBuf, sizeof msgBuf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 0) {
            // A signal that interrupts recvfrom restarts it.
            if (errno == EINTR)
                continue;
            throw NlRecvErr();
        }
        // Another process may write to our port; only the kernel answers.
        if (fromLen >= sizeof from && from.nl_pid != 0)
            continue;
        return static_cast<size_t>(n);
    }
}

int NetLnkSock::receiveAck(NlSock& s, int& type) {
    size_t n = receive(s);
    // A datagram shorter than a header gives type -1, which counts as no acknowledgement.
    type = n >= NLMSG_HDRLEN ? nlio::rd16(msgBuf + 4) : -1;
    if (type != NLMSG_ERROR)
        return 1;
    // An error message too short to hold its code gives -EPROTO.
    if (n < NLMSG_HDRLEN + 4)
        return -EPROTO;
    // The code is returned as the kernel sent it: 0 for success, a negative errno otherwise.
    return static_cast<int32_t>(nlio::rd32(msgBuf + 16));
}

void NetLnkSock::mgmtGetKifIdx(ifreq* ifr) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        throw NlOpenErr();
    int rc = ioctl(fd, SIOCGIFINDEX, ifr);
    // errno is copied before close, which may change it, and is restored for the thrown error.
    int err = errno;
    ::close(fd);
    if (rc != 0) {
        errno = err;
        throw NlOpenErr();
    }
}

int NetLnkSock::ifIndex(std::string const& name) {
    if (!nlio::nameFits(name))
        nlio::nameTooLong();
    ifreq ifr;
    // Zeroing first leaves a NUL after the copied name, whose length nameFits has already checked
    // against the 16-byte field.
    std::memset(&ifr, 0, sizeof ifr);
    std::memcpy(ifr.ifr_name, name.data(), name.size());
    mgmtGetKifIdx(&ifr);
    return ifr.ifr_ifindex;
}

void NetLnkSock::query() {
    nlio::Session s;
    // The request is a header plus a one-byte rtgenmsg. NLMSG_LENGTH gives 17, and the +3 zeroes
    // up to the 20 aligned bytes that are sent.
    std::memset(msgBuf, 0, NLMSG_LENGTH(sizeof(rtgenmsg)) + 3);
    uint32_t len = NLMSG_ALIGN(NLMSG_LENGTH(sizeof(rtgenmsg)));
    s.sock.seq += 1;
    // ROOT together with MATCH asks for a dump of every link.
    nlio::header(msgBuf, len, RTM_GETLINK, NLM_F_REQUEST | NLM_F_ROOT | NLM_F_MATCH, s.sock.seq);
    send(s.sock, len);
    for (;;) {
        size_t n = receive(s.sock);
        // Empty datagrams are skipped.
        if (n == 0)
            continue;
        // Receiving goes on until a datagram holds DONE. Names already in ifMacs keep their first
        // MAC.
        if (walkLinkDatagram(msgBuf, n, s.sock.seq, s.sock.pid))
            return;
    }
}

int NetLnkSock::mgmtIpDump(int index) {
    nlio::Session s;
    static int const kFamilies[] = {AF_INET, AF_INET6};
    // One socket serves both families, IPv4 first, each with the family at byte 16 and the index
    // at byte 20 of the ifaddrmsg.
    for (int family : kFamilies) {
        uint32_t len = NLMSG_LENGTH(sizeof(ifaddrmsg));
        std::memset(msgBuf, 0, len);
        // The sequence comes from the process-wide counter, not from the socket's.
        nlio::header(msgBuf, len, RTM_GETADDR, NLM_F_REQUEST | NLM_F_MATCH, ++g_addrDumpSeq);
        msgBuf[16] = static_cast<uint8_t>(family);
        nlio::wr32(msgBuf + 20, static_cast<uint32_t>(index));
        send(s.sock, len);
        for (;;) {
            size_t n = receive(s.sock);
            if (walkAddrDatagram(msgBuf, n))
                break;
        }
    }
    // Always 0; failures throw.
    return 0;
}

bool NetLnkSock::mgmtIsIpExisted(std::string const& name, IpAddr const& addr, unsigned int prefixLen,
                                 bool refresh) {
    int index = ifIndex(name);
    // Without refresh, the search uses whatever the last dump left in ipCache, which may be empty
    // or hold other interfaces; the index check below keeps their records from matching.
    if (refresh) {
        ipCache.clear();
        mgmtIpDump(index);
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, "NetLnkSockDev", __LINE__, true)
        << "NetLnkSock::mgmtIsIpExisted Caches Entries:" << ipCache.size() << std::endl;
    for (size_t i = 0; i < ipCache.size(); ++i) {
        MgmtIp const& r = ipCache[i];
        os(LOG_LVL_DEBUG, "NetLnkSockDev", __LINE__, true)
            << "Loop :" << i << " " << r.index << ":" << static_cast<unsigned>(r.prefixlen) << " "
            << addr.to_string(0, 0) << ":" << r.addr.to_string(0, 0) << std::endl;
        // A match needs the same index, prefix length and address; the same address under another
        // prefix does not count.
        if (static_cast<int>(r.index) == index && r.prefixlen == prefixLen && r.addr == addr)
            return true;
    }
    return false;
}

bool NetLnkSock::mgmtIsIpPrimary(int index, IpAddr const& addr, unsigned int prefixLen) {
    ipCache.clear();
    mgmtIpDump(index);
    // The dump has already run, so the cache is refreshed even when the answer is false here.
    if (addr.isUnspecified())
        return false;
    for (MgmtIp const& r : ipCache) {
        // The first matching record decides: it is primary when its secondary flag is clear.
        if (static_cast<int>(r.index) == index && r.prefixlen == prefixLen && r.addr == addr)
            return (r.flags & IFA_F_SECONDARY) == 0;
    }
    return false;
}

bool NetLnkSock::mgmtIsIpPrimary(std::string const& name, IpAddr const& addr, unsigned int prefixLen) {
    return mgmtIsIpPrimary(ifIndex(name), addr, prefixLen);
}

// Searches the cache as it stands, without a dump, and takes the first record of that index with
// the address; prefix is 0 when none matches.
bool NetLnkSock::mgmtGetIpPrefix(int index, unsigned int& prefix, IpAddr const& addr) {
    for (MgmtIp const& r : ipCache) {
        if (static_cast<int>(r.index) == index && r.addr == addr) {
            prefix = r.prefixlen;
            return true;
        }
    }
    prefix = 0;
    return false;
}

int NetLnkSock::mgmtIpQuery(std::string const& name, int prefixLen, IpAddr& addr, std::vector<MgmtIp>& out) {
    int index = ifIndex(name);
    ipCache.clear();
    mgmtIpDump(index);
    IpAddr mask, subnet;
    mask.create_mask(static_cast<unsigned>(prefixLen), addr.isV4());
    subnet.apply_netmask(addr, mask);
    for (MgmtIp const& r : ipCache) {
        if (r.prefixlen != prefixLen || static_cast<int>(r.index) != index)
            continue;
        IpAddr own, ownSubnet;
        // Each record is masked in its own family.
        own.create_mask(static_cast<unsigned>(prefixLen), r.addr.isV4());
        ownSubnet.apply_netmask(r.addr, own);
        // Matches are appended; out is never cleared here.
        if (ownSubnet == subnet)
            out.push_back(r);
    }
    return 0;
}

void NetLnkSock::getMac(std::string const& name, std::vector<uint8_t>& mac) {
    std::lock_guard<DevMutex> g(lock_);
    // The link dump runs only while the map is empty, so MACs stay as first read until reset. An
    // unknown name gives an empty vector.
    if (ifMacs.empty())
        query();
    mac.clear();
    MacMap::const_iterator it = ifMacs.find(name);
    if (it != ifMacs.end())
        mac = it->second;
}

void NetLnkSock::getIfMacs(MacMap& out) {
    std::lock_guard<DevMutex> g(lock_);
    // Cleared before the dump, so a throwing query leaves out empty.
    out.clear();
    if (ifMacs.empty())
        query();
    out = ifMacs;
}

void NetLnkSock::reset() {
    std::lock_guard<DevMutex> g(lock_);
    // An empty map makes the next getMac or getIfMacs dump the links again.
    ifMacs.clear();
}

void NetLnkSock::printMgmtIpCache(std::vector<MgmtIp> const& v) {
    // Writes to standard output, not the device log, and reads only its argument.
    std::cout << "Mgmt Ip Query Cache" << std::endl;
    for (size_t i = 0; i < v.size(); ++i) {
        MgmtIp const& r = v[i];
        std::cout << "Entries - - No: " << i << std::endl;
        std::cout << std::string(30, '=') << std::endl;
        std::cout << "    prefixlen:" << static_cast<unsigned>(r.prefixlen) << std::endl;
        std::cout << "    flags:" << ((r.flags & IFA_F_SECONDARY) ? "Secondary" : "Primary") << std::endl;
        std::cout << "    scope:" << static_cast<unsigned>(r.scope) << std::endl;
        std::cout << "    index:" << r.index << std::endl;
        std::cout << "    family:" << static_cast<unsigned>(r.family) << std::endl;
        std::cout << "    IP:" << r.addr.to_string(0, 0) << std::endl;
        std::cout << "    BCast:" << r.bcast.to_string(0, 0) << std::endl;
    }
}

}  // namespace Hal
