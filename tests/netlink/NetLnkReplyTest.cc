// The dump walks over reply images as the kernel (or a faulty peer) could
// send them; no socket involved.
#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>

#include <cstring>
#include <string>
#include <vector>

#include "dev/net/NetLnkSock.h"

namespace {

using Hal::NetLnkSock;
typedef std::vector<uint8_t> Bytes;

// The sequence number and port that each link walk is told to expect; msg stamps them on every
// message unless it is given others.
uint32_t const kSeq = 77;
uint32_t const kPid = 4242;

// Copies the value's bytes in host order, which is the order netlink headers and attributes use.
void put32(Bytes& b, uint32_t v) {
    uint8_t p[4];
    std::memcpy(p, &v, 4);
    b.insert(b.end(), p, p + 4);
}
void put16(Bytes& b, uint16_t v) {
    uint8_t p[2];
    std::memcpy(p, &v, 2);
    b.insert(b.end(), p, p + 2);
}

// An attribute with a declared length of its own choosing (`len` 0: the
// true one), padded to 4 bytes.
Bytes attr(uint16_t type, Bytes const& data, uint16_t len = 0) {
    Bytes b;
    // The 4 counts the attribute's own length and type fields: a 6-byte MAC declares 10 and is
    // padded to 12.
    put16(b, len != 0 ? len : static_cast<uint16_t>(data.size() + 4));
    put16(b, type);
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4 != 0)
        b.push_back(0);
    return b;
}

// A message: header, body; `len` 0 takes the true length.
Bytes msg(uint16_t type, Bytes const& body, uint32_t seq = kSeq, uint32_t pid = kPid, uint32_t len = 0) {
    Bytes b;
    // 16 is the netlink message header: length, type, flags, sequence and port.
    put32(b, len != 0 ? len : static_cast<uint32_t>(16 + body.size()));
    put16(b, type);
    put16(b, 0);
    put32(b, seq);
    put32(b, pid);
    b.insert(b.end(), body.begin(), body.end());
    while (b.size() % 4 != 0)
        b.push_back(0);
    return b;
}

Bytes cat(std::vector<Bytes> const& parts) {
    Bytes b;
    for (Bytes const& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// A new-link message with a zeroed ifinfomsg, followed by the hardware address (whose declared
// length macLen can override) and the NUL-terminated name.
Bytes link(std::string const& name, Bytes const& mac, uint16_t macLen = 0) {
    Bytes body(16, 0);  // ifinfomsg
    Bytes n(name.begin(), name.end());
    n.push_back(0);
    Bytes a = attr(IFLA_ADDRESS, mac, macLen);
    Bytes i = attr(IFLA_IFNAME, n);
    body.insert(body.end(), a.begin(), a.end());
    body.insert(body.end(), i.begin(), i.end());
    return msg(RTM_NEWLINK, body);
}

// The body is the error code padded to 20 bytes, the code plus room for a 16-byte header; a len of
// 16 cuts the body to nothing and leaves only a header.
Bytes errorMsg(int32_t code, uint32_t len = 0) {
    Bytes body;
    put32(body, static_cast<uint32_t>(code));
    body.resize(len == 0 ? 20 : len - 16, 0);
    return msg(NLMSG_ERROR, body, kSeq, kPid, len);
}

// The end-of-dump message, with a 4-byte body.
Bytes done() {
    return msg(NLMSG_DONE, Bytes(4, 0));
}

Bytes const kMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

enum Outcome { Done, More, LenErr, SeqErr, ReplyErr, OverrunErr };

// Maps each result or exception of the link walk to one Outcome, where a true return means the end
// of the dump was reached; a length error must also carry its message prefix.
Outcome walkLink(NetLnkSock& s, Bytes const& dgram) {
    try {
        return s.walkLinkDatagram(dgram.data(), dgram.size(), kSeq, kPid) ? Done : More;
    } catch (Hal::NlLenErr const& e) {
        EXPECT_EQ(0, std::string(e.what()).rfind("Network Socket: Length Error", 0));
        return LenErr;
    } catch (Hal::NlSeqErr const&) {
        return SeqErr;
    } catch (Hal::NlReplyErr const&) {
        return ReplyErr;
    } catch (Hal::NlOverrunErr const&) {
        return OverrunErr;
    }
}

// The cases show that an error code of 0 is passed over as an acknowledgement and that a foreign
// port is reported as a length error. Entries read before a bad tail are kept, a short hardware
// address is stored as it is, and a long one is cut to 6 bytes. An address attribute that runs
// past its message leaves no entry, yet the walk still ends.
TEST(NetLnkReply, LinkDumpDatagrams) {
    struct Case {
        char const* what;
        Bytes dgram;
        Outcome outcome;
        Bytes mac;  // of "v0" afterwards; empty: no entry
    } const cases[] = {
        {"link then end", cat({link("v0", kMac), done()}), Done, kMac},
        {"link, more to come", link("v0", kMac), More, kMac},
        {"acknowledgement passed over", cat({errorMsg(0), done()}), Done, {}},
        {"kernel error", errorMsg(-1), ReplyErr, {}},
        {"error message of 16 bytes", errorMsg(-1, 16), LenErr, {}},
        {"overrun", msg(NLMSG_OVERRUN, {}), OverrunErr, {}},
        {"foreign sequence", msg(RTM_NEWLINK, Bytes(16, 0), kSeq + 1), SeqErr, {}},
        {"foreign port", msg(RTM_NEWLINK, Bytes(16, 0), kSeq, kPid + 1), LenErr, {}},
        {"datagram of 8 bytes", Bytes(8, 0), LenErr, {}},
        {"message longer than datagram", msg(NLMSG_DONE, Bytes(4, 0), kSeq, kPid, 64), LenErr, {}},
        {"message shorter than a header", msg(NLMSG_DONE, Bytes(4, 0), kSeq, kPid, 12), LenErr, {}},
        {"bytes after the end", cat({done(), Bytes(8, 0)}), LenErr, {}},
        {"tail shorter than a header", cat({link("v0", kMac), Bytes(8, 0)}), LenErr, kMac},
        {"short hardware address", cat({link("v0", {0xaa, 0xbb}), done()}), Done, {0xaa, 0xbb}},
        {"long hardware address cut to 6",
         cat({link("v0", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), done()}),
         Done,
         {1, 2, 3, 4, 5, 6}},
        {"address attribute past its message", cat({link("v0", kMac, 200), done()}), Done, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A separate client per case, not the process-wide instance, so no table carries over from
        // one case to the next.
        NetLnkSock s;
        EXPECT_EQ(c.outcome, walkLink(s, c.dgram));
        // A filled table is answered without asking the kernel.
        Bytes probe = cat({link("probe", kMac), done()});
        // The probe walk must succeed even after a failed one, which shows that a failure leaves
        // the client usable.
        ASSERT_EQ(Done, walkLink(s, probe));
        NetLnkSock::MacMap macs;
        s.getIfMacs(macs);
        if (c.mac.empty())
            EXPECT_EQ(0u, macs.count("v0"));
        else
            EXPECT_EQ(c.mac, macs["v0"]);
    }
}

// When two messages name the same link, the first address is the one kept.
TEST(NetLnkReply, FirstMacOfANameStays) {
    NetLnkSock s;
    Bytes dgram = cat({link("v0", kMac), link("v0", {9, 9, 9, 9, 9, 9}), done()});
    ASSERT_TRUE(s.walkLinkDatagram(dgram.data(), dgram.size(), kSeq, kPid));
    NetLnkSock::MacMap macs;
    s.getIfMacs(macs);
    EXPECT_EQ(kMac, macs["v0"]);
}

// The body is an ifaddrmsg (family, prefix length, flags, a zero scope and the link index)
// followed by the attributes; these messages carry sequence 1 and port 0.
Bytes addrMsg(uint8_t family, uint8_t prefix, uint8_t flags, uint32_t index, std::vector<Bytes> const& attrs,
              uint32_t len = 0) {
    Bytes body = {family, prefix, flags, 0};
    put32(body, index);
    for (Bytes const& a : attrs)
        body.insert(body.end(), a.begin(), a.end());
    return msg(RTM_NEWADDR, body, 1, 0, len);
}

// Unlike kernelAddr, this parse is checked, so an expected text that does not parse fails the
// test.
Hal::IpAddr ip(char const* text) {
    Hal::IpAddr a;
    EXPECT_TRUE(a.from_string(text)) << text;
    return a;
}

TEST(NetLnkReply, AddressDumpDatagrams) {
    Bytes const v4 = {192, 0, 2, 1};
    Bytes const bc = {192, 0, 2, 255};
    Bytes v6(16, 0);
    // The bytes of 2001:db8::1.
    v6[0] = 0x20, v6[1] = 0x01, v6[2] = 0x0d, v6[3] = 0xb8, v6[15] = 1;
    struct Case {
        char const* what;
        Bytes dgram;
        bool done;
        size_t records;
        char const* addr;   // of the first record
        char const* bcast;  // of the first record
    } const cases[] = {
        {"IPv4 with broadcast, then end",
         cat({addrMsg(AF_INET, 24, 0, 3,
                      {attr(IFA_LOCAL, v4), attr(IFA_ADDRESS, v4), attr(IFA_BROADCAST, bc)}),
              done()}),
         true, 1, "192.0.2.1", "192.0.2.255"},
        {"IPv6", addrMsg(AF_INET6, 64, 0, 3, {attr(IFA_ADDRESS, v6)}), false, 1, "2001:db8::1", "::"},
        {"address of 5 bytes ignored", addrMsg(AF_INET, 24, 0, 3, {attr(IFA_ADDRESS, {1, 2, 3, 4, 5})}),
         false, 1, "::", "::"},
        {"attribute longer than its message", addrMsg(AF_INET, 24, 0, 3, {attr(IFA_ADDRESS, v4, 40)}), false,
         1, "::", "::"},
        {"attribute shorter than its header", addrMsg(AF_INET, 24, 0, 3, {attr(IFA_ADDRESS, v4, 2)}), false,
         1, "::", "::"},
        {"datagram of 12 bytes dropped", Bytes(12, 0), false, 0, nullptr, nullptr},
        {"first message longer than datagram", msg(NLMSG_DONE, Bytes(4, 0), 1, 0, 100), false, 0, nullptr,
         nullptr},
        {"message without its ifaddrmsg", cat({msg(RTM_NEWADDR, Bytes(4, 0)), done()}), true, 0, nullptr,
         nullptr},
        {"foreign sequence and port not compared", cat({msg(NLMSG_DONE, Bytes(4, 0), 999, 999)}), true, 0,
         nullptr, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        NetLnkSock s;
        // true means the end-of-dump message was seen. A record is stored for each address message
        // that holds its ifaddrmsg, even when the address attribute is too short, too long or of
        // the wrong size; in that case the address stays empty (::). Sequence and port are not
        // compared here.
        EXPECT_EQ(c.done, s.walkAddrDatagram(c.dgram.data(), c.dgram.size()));
        ASSERT_EQ(c.records, s.cache().size());
        if (c.records == 0)
            continue;
        NetLnkSock::MgmtIp const& r = s.cache()[0];
        EXPECT_EQ(ip(c.addr), r.addr);
        EXPECT_EQ(ip(c.bcast), r.bcast);
        // The link index 3 from the ifaddrmsg reaches the record.
        EXPECT_EQ(3u, r.index);
    }
}

TEST(NetLnkReply, AddressDumpErrorsRaise) {
    NetLnkSock s;
    Bytes err = errorMsg(-13);
    // An error message with code -13 raises a reply error and an overrun message raises an overrun
    // error, just as in the link walk.
    EXPECT_THROW(s.walkAddrDatagram(err.data(), err.size()), Hal::NlReplyErr);
    Bytes over = msg(NLMSG_OVERRUN, {});
    EXPECT_THROW(s.walkAddrDatagram(over.data(), over.size()), Hal::NlOverrunErr);
}

}  // namespace

namespace {

TEST(NetLnkReply, CachePrintout) {
    NetLnkSock::MgmtIp primary;
    primary.family = AF_INET;
    primary.prefixlen = 24;
    primary.scope = 0;
    primary.index = 3;
    primary.addr = ip("192.0.2.1");
    primary.bcast = ip("192.0.2.255");
    NetLnkSock::MgmtIp secondary = primary;
    secondary.family = AF_INET6;
    secondary.prefixlen = 64;
    secondary.flags = IFA_F_SECONDARY;
    secondary.scope = 253;
    secondary.addr = ip("2001:db8::2");
    secondary.bcast = Hal::IpAddr();
    // Standard output is captured because printMgmtIpCache writes its table there.
    testing::internal::CaptureStdout();
    NetLnkSock::printMgmtIpCache({primary, secondary});
    // Flags print as Primary or Secondary from IFA_F_SECONDARY, family prints as its number (2 for
    // AF_INET, 10 for AF_INET6 on Linux), and an empty broadcast prints as "::".
    EXPECT_EQ(
        "Mgmt Ip Query Cache\n"
        "Entries - - No: 0\n"
        "==============================\n"
        "    prefixlen:24\n"
        "    flags:Primary\n"
        "    scope:0\n"
        "    index:3\n"
        "    family:2\n"
        "    IP:192.0.2.1\n"
        "    BCast:192.0.2.255\n"
        "Entries - - No: 1\n"
        "==============================\n"
        "    prefixlen:64\n"
        "    flags:Secondary\n"
        "    scope:253\n"
        "    index:3\n"
        "    family:10\n"
        "    IP:2001:db8::2\n"
        "    BCast:::\n",
        testing::internal::GetCapturedStdout());
}

}  // namespace
