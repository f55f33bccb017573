// Management addresses, routes, gateway announcements and counters of the
// host-NIC services against the kernel: each scenario in a fresh child with a
// private network namespace and a veth link named eth0, read back with `ip -j`.
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "NetNs.h"
#include "base/CommandRunner.h"
#include "core/SvcErr.h"
#include "svc/mgmtif/MgmtIfSvcHlpr.h"
#include "svc/mgmtif/MockMgmtIfSvc.h"

namespace {

using HalTest::occurrences;
using HalTest::sh;

// Parses the text into an address, which the tests compare with == and print with to_string.
Hal::IpAddr ip(char const* text) {
    Hal::IpAddr a;
    a.from_string(text);
    return a;
}

bool contains(std::string const& text, std::string const& part) {
    return text.find(part) != std::string::npos;
}

// Creates the veth pair eth0/peer0 and adds each address in turn, stopping at the first one whose
// command prints anything. Any failure comes back as a "SKIP:" string, so hosts without veth
// support skip.
std::string eth0(std::vector<std::string> const& addrs = {}) {
    std::string r = HalTest::makeVeth("eth0", "peer0");
    for (std::string const& a : addrs)
        if (r.empty() && !sh("ip addr add " + a + " dev eth0 2>&1").empty())
            r = "cannot add " + a;
    return r.empty() ? r : "SKIP: " + r;
}

// Each entry is printed as "ifname addr/prefix", with a trailing c for a cluster address and a
// space after every entry, so whole lists compare as one string.
std::string addrList(Hal::MgmtIfSvc const& svc) {
    std::vector<Hal::MgmtIfSvc::MgmtIp> out;
    svc.getMgmtIpAddrs(out);
    std::string r;
    for (auto const& a : out)
        r += a.ifname + " " + a.addr.to_string(0, 0) + "/" + std::to_string(a.prefixLen) +
             (a.cluster ? "c " : " ");
    return r;
}

TEST(MgmtAddrKernel, addressesKeepTheClusterSourceRoute) {
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages,
                          "the addresses with their source rules and cluster route");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string r = eth0();
            if (!r.empty())
                return r;
            // Three addresses on one subnet, the middle one a cluster address. Each is expected to
            // get its own source rule at priority 245 into table 245.
            Hal::MockMgmtIfSvc svc;
            HAL_NS_CHECK(svc.newMgmtIpAddr(ip("192.0.2.10"), 24, false) == 0);
            HAL_NS_CHECK(svc.newMgmtIpAddr(ip("192.0.2.20"), 24, true) == 0);
            HAL_NS_CHECK(svc.newMgmtIpAddr(ip("192.0.2.30"), 24, false) == 0);

            std::string addrs = sh("ip -j -4 addr show dev eth0");
            HAL_NS_CHECK(occurrences(addrs, "\"local\":\"192.0.2.") == 3);
            std::string rules = sh("ip -j -4 rule show");
            HAL_NS_CHECK(occurrences(rules, "\"priority\":245") == 3);
            for (char const* a : {"192.0.2.10", "192.0.2.20", "192.0.2.30"})
                HAL_NS_CHECK(
                    contains(rules, std::string("\"priority\":245,\"src\":\"") + a + "\",\"table\":\"245\""));
            // Table 245 holds a single link route for the subnet, whose preferred source is the
            // cluster address.
            std::string table = sh("ip -j -4 route show table 245");
            HAL_NS_CHECK(occurrences(table, "\"dst\"") == 1);
            HAL_NS_CHECK(contains(table, "\"dst\":\"192.0.2.0/24\""));
            HAL_NS_CHECK(contains(table, "\"scope\":\"link\""));
            HAL_NS_CHECK(contains(table, "\"prefsrc\":\"192.0.2.20\""));

            std::string const listed = "eth0 192.0.2.10/24 eth0 192.0.2.20/24c eth0 192.0.2.30/24 ";
            HAL_NS_CHECK(addrList(svc) == listed);
            // Adding an address already held changes neither the list nor, by implication, the
            // kernel.
            HAL_NS_CHECK(svc.newMgmtIpAddr(ip("192.0.2.10"), 24, false) == 0);
            HAL_NS_CHECK(addrList(svc) == listed);

            HAL_NS_CHECK(svc.delMgmtIpAddr(ip("192.0.2.20"), true) == 0);
            HAL_NS_CHECK(addrList(svc) == "eth0 192.0.2.10/24 eth0 192.0.2.30/24 ");
            HAL_NS_CHECK(!contains(sh("ip -j -4 addr show dev eth0"), "192.0.2.20"));

            // delMgmtAll is expected to empty eth0 in the kernel while the service's list keeps
            // both remaining addresses.
            HAL_NS_CHECK(svc.delMgmtAll() == 0);
            HAL_NS_CHECK(occurrences(sh("ip -j -4 addr show dev eth0"), "\"local\"") == 0);
            HAL_NS_CHECK(addrList(svc) == "eth0 192.0.2.10/24 eth0 192.0.2.30/24 ");
            return "";
        },
        true);
}

// Requires exactly one default route in the table, with the given gateway and metric.
bool hasRoute(std::string const& table, char const* gateway, int metric) {
    std::string routes = sh(std::string("ip -j -4 route show default table ") + table);
    return occurrences(routes, "\"dst\"") == 1 &&
           contains(routes, std::string("\"gateway\":\"") + gateway + "\"") &&
           contains(routes, "\"metric\":" + std::to_string(metric));
}

TEST(MgmtAddrKernel, defaultRouteInBothTablesAnnouncedAndPutBack) {
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages,
                          "the default route in both tables, announced and put back");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string r = eth0();
            if (!r.empty())
                return r;
            Hal::Cmd::ScopedRecordingRunner runner;
            HalTest::LogLines log;
            Hal::MockMgmtIfSvc svc;
            HAL_NS_CHECK(svc.newMgmtIpAddr(ip("192.0.2.10"), 24, false) == 0);
            // Adding an address alone announces nothing.
            HAL_NS_CHECK(runner.rec().commands().empty());

            Hal::IpAddr const any = ip("0.0.0.0");
            // The route is requested with metric 5. The checks below expect it in table 245 at 5
            // and in main at 9.
            HAL_NS_CHECK(svc.newMgmtRoute(any, 0, ip("192.0.2.1"), nullptr, 0, 5) == 0);
            HAL_NS_CHECK(hasRoute("main", "192.0.2.1", 9));
            HAL_NS_CHECK(hasRoute("245", "192.0.2.1", 5));
            // The announcement is one unsolicited ARP from the first management address to the
            // gateway.
            std::string const arping = "arping -Uq -c 1 -w 1 -s 192.0.2.10 192.0.2.1 &> /dev/null";
            HAL_NS_CHECK(HalTest::eventually([&] { return !runner.rec().commands().empty(); }));
            HAL_NS_CHECK(runner.rec().commands() == std::vector<std::string>{arping});

            HAL_NS_CHECK(svc.updMgmtRoute(any, 0, ip("192.0.2.254"), nullptr, 0, 5) == 0);
            HAL_NS_CHECK(hasRoute("main", "192.0.2.254", 9));
            HAL_NS_CHECK(hasRoute("245", "192.0.2.254", 5));
            std::vector<Hal::MgmtIfSvc::MgmtRoute> routes;
            svc.getMgmtRoutes(routes);
            HAL_NS_CHECK(routes.size() == 1 && routes[0].gateway == ip("192.0.2.254") &&
                         routes[0].metric == 5);
            Hal::IpAddr gw;
            HAL_NS_CHECK(svc.getMgmtGateway(gw) == 0 && gw == ip("192.0.2.254"));

            // The table is emptied behind the service's back, and backupRoutes must rebuild the
            // default route from its own record.
            sh("ip route flush table 245");
            HAL_NS_CHECK(occurrences(sh("ip -j -4 route show default table 245"), "\"dst\"") == 0);
            HAL_NS_CHECK(svc.backupRoutes() == 0);
            HAL_NS_CHECK(hasRoute("245", "192.0.2.254", 5));

            log.clear();
            // A null gateway and an IPv6 destination with an IPv4 gateway both fail the sanity
            // check yet return 0. The route list and the kernel keep the earlier route.
            HAL_NS_CHECK(svc.newMgmtRoute(any, 0, Hal::IpAddr(), nullptr, 0, 7) == 0);
            HAL_NS_CHECK(svc.updMgmtRoute(ip("::"), 0, ip("0.0.0.0"), nullptr, 0, 7) == 0);
            HAL_NS_CHECK(log.with(Hal::LOG_LVL_DEBUG, "Sanity check failed").size() == 2);
            svc.getMgmtRoutes(routes);
            HAL_NS_CHECK(routes.size() == 1);
            HAL_NS_CHECK(hasRoute("main", "192.0.2.254", 9));

            HAL_NS_CHECK(svc.delMgmtRoute(any, 0, ip("192.0.2.254"), nullptr, 0, 5) == 0);
            svc.getMgmtRoutes(routes);
            HAL_NS_CHECK(routes.empty());
            // After the delete, the gateway query fails and leaves gw holding its previous value.
            HAL_NS_CHECK(svc.getMgmtGateway(gw) == -1 && gw == ip("192.0.2.254"));
            // One announcement per addition and update; none for the restore.
            HAL_NS_CHECK(HalTest::eventually([&] { return runner.rec().commands().size() >= 2; }));
            HAL_NS_CHECK(runner.rec().commands().back() ==
                         "arping -Uq -c 1 -w 1 -s 192.0.2.10 192.0.2.254 &> /dev/null");
            return "";
        },
        true);
}

TEST(MgmtAddrKernel, gatewayAnnouncementFollowsTheAddressFamilies) {
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the gateway announcement by address family");
    // In the first case an IPv4 service address with an IPv6 default route gives a ping6 to the
    // gateway. In the second an IPv6 service address with an IPv4 route gives no announcement.
    struct Case {
        char const* serviceAddr;
        int prefix;
        char const* otherAddr;  // on eth0 beside it, for the gateway to be reachable
        char const* dest;
        char const* gateway;
        char const* command;  // "" for none
    } const cases[] = {
        {"192.0.2.10", 24, "2001:db8::10/64", "::", "2001:db8::1",
         "ping6 -q -c 1 -w 1 2001:db8::1 &> /dev/null"},
        {"2001:db8::10", 64, "192.0.2.10/24", "0.0.0.0", "192.0.2.1", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.serviceAddr);
        HAL_RUN_ISOLATED(
            [&c]() -> std::string {
                // The other address puts the gateway on a connected subnet, so the kernel accepts
                // the route.
                std::string r = eth0({c.otherAddr});
                if (!r.empty())
                    return r;
                Hal::Cmd::ScopedRecordingRunner runner;
                HalTest::LogLines log;
                Hal::MockMgmtIfSvc svc;
                // The kernel finishes a new IPv6 address in the background and
                // refuses a route from it until then; adding again is harmless.
                HAL_NS_CHECK(HalTest::eventually(
                    [&] { return svc.newMgmtIpAddr(ip(c.serviceAddr), c.prefix, false) == 0; }));
                HAL_NS_CHECK(svc.newMgmtRoute(ip(c.dest), 0, ip(c.gateway), nullptr, 0, 5) == 0);
                // An empty command string marks the case that expects no announcement.
                if (*c.command == '\0') {
                    // The decision is taken before any thread starts: no
                    // announcement logged means none was started.
                    HAL_NS_CHECK(log.with(Hal::LOG_LVL_DEBUG, "pingGateway").empty());
                    HAL_NS_CHECK(runner.rec().commands().empty());
                    return "";
                }
                HAL_NS_CHECK(HalTest::eventually([&] { return !runner.rec().commands().empty(); }));
                HAL_NS_CHECK(runner.rec().commands() == std::vector<std::string>{c.command});
                return "";
            },
            true);
    }
}

// The eth0 line of the counter listing, as the service's record.
Hal::_mgmt_if_counter_stat listedEth0() {
    // Reads /proc/net/dev, whose columns after the colon are eight receive counters (bytes,
    // packets, errs, drop, fifo, frame, compressed, multicast) and eight transmit counters (bytes,
    // packets, errs, drop, fifo, colls, carrier, compressed).
    std::ifstream in("/proc/net/dev");
    std::string line;
    Hal::_mgmt_if_counter_stat s;
    while (std::getline(in, line)) {
        std::string::size_type colon = line.find(':');
        // Any line whose interface name contains eth0 is taken, and the last such line wins.
        if (colon == std::string::npos || line.substr(0, colon).find("eth0") == std::string::npos)
            continue;
        std::istringstream f(line.substr(colon + 1));
        uint64_t v[16] = {};
        for (uint64_t& x : v)
            f >> x;
        s.bytes_in = v[0];
        s.pkts_in = v[1];
        s.errors_in = v[2];
        s.drops_in = v[3];
        // Index 7 is receive multicast and index 13 transmit collisions. mcast_out has no column
        // here and is not set.
        s.mcast_in = v[7];
        s.bytes_out = v[8];
        s.pkts_out = v[9];
        s.errors_out = v[10];
        s.drops_out = v[11];
        s.collisions = v[13];
    }
    return s;
}

// Both record types are flattened in the same eleven-field order, so they compare as vectors.
// Index 2 is pkts_out.
std::vector<uint64_t> fields(Hal::_mgmt_if_counter_stat const& s) {
    return {s.pkts_in,   s.bytes_in,   s.pkts_out, s.bytes_out, s.mcast_in,  s.mcast_out,
            s.errors_in, s.errors_out, s.drops_in, s.drops_out, s.collisions};
}

std::vector<uint64_t> fields(_hal_ifstats_t const& s) {
    return {s.pkts_in,   s.bytes_in,   s.pkts_out, s.bytes_out, s.mcast_in,  s.mcast_out,
            s.errors_in, s.errors_out, s.drops_in, s.drops_out, s.collisions};
}

// Broadcast frames of a local experimental type, straight onto the link.
bool sendFrames(char const* dev, int count) {
    // Protocol 0 gives a packet socket that sends but receives nothing, so the test's own socket
    // takes no frames off the link.
    int fd = socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0)
        return false;
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = static_cast<int>(if_nametoindex(dev));
    to.sll_halen = 6;
    std::memset(to.sll_addr, 0xFF, 6);
    // A 60-byte frame: broadcast destination, a locally administered source, the type word, then
    // zero padding.
    unsigned char frame[60] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0, 1, 0x88, 0xB5};
    // if_nametoindex gives 0 for an unknown name. In that case no frame is sent and the function
    // returns false.
    bool ok = to.sll_ifindex != 0;
    for (int i = 0; ok && i < count; ++i)
        ok = sendto(fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
             static_cast<ssize_t>(sizeof frame);
    close(fd);
    return ok;
}

TEST(MgmtAddrKernel, mockServiceCountersAreTheKernelsOfEth0) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            // No IPv6 chatter of its own on the link while counters are compared.
            if (!HalTest::writeText("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1"))
                return "SKIP: cannot switch IPv6 off in the private network";
            // IPv6 must already be off by default before eth0 exists, since the default setting
            // applies to interfaces created afterwards.
            std::string r = eth0({"192.0.2.10/24"});
            if (!r.empty())
                return r;
            HAL_NS_CHECK(sendFrames("eth0", 3));

            Hal::MockMgmtIfSvc svc;
            Hal::MgmtIfSvcHlpr hlpr;
            bool same = false;
            // The link may carry a frame of its own between two reads; three
            // rounds are plenty for one quiet moment.
            for (int round = 0; round < 3 && !same; ++round) {
                // "mgmt" and "mgmt_bp" are both expected to report eth0's counters, as is the
                // helper's devStats for eth0 itself.
                Hal::_mgmt_if_counter_stat mgmt, bp;
                std::string a = "mgmt", b = "mgmt_bp", dev = "eth0";
                svc.getstats(a, mgmt);
                svc.getstats(b, bp);
                _hal_ifstats_t host{};
                hlpr.devStats(dev, host);
                Hal::_mgmt_if_counter_stat listed = listedEth0();
                same = fields(mgmt) == fields(listed) && fields(bp) == fields(listed) &&
                       fields(host) == fields(listed);
            }
            HAL_NS_CHECK(same);
            // The three frames sent above count toward eth0's pkts_out.
            HAL_NS_CHECK(fields(listedEth0())[2] >= 3);

            Hal::_mgmt_if_counter_stat kept;
            // An unknown interface throws before the record is touched, so the preset 5 must
            // survive.
            kept.pkts_in = 5;
            std::string other = "0.0";
            std::string error;
            try {
                svc.getstats(other, kept);
            } catch (Hal::BadParmSvcErr const& e) {
                error = e.what();
            }
            HAL_NS_CHECK(error == "getstats: unknown interface: 0.0");
            HAL_NS_CHECK(kept.pkts_in == 5);
            return "";
        },
        true);
}

}  // namespace
