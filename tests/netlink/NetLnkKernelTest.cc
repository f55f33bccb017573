// The rtnetlink client against the kernel, each scenario in a fresh child
// inside a private network namespace (the client's counters and caches are
// process-wide). The kernel's state is read back with `ip`.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Eventually.h"
#include "LogLines.h"
#include "NetNs.h"
#include "core/LogDev.h"
#include "core/LogSvc.h"
#include "dev/net/NetLnkSock.h"

namespace {

using Hal::NetLnkSock;
using HalTest::LogLines;
using HalTest::occurrences;
using HalTest::sh;

// Parses a textual address; the result of from_string is not checked here.
Hal::IpAddr kernelAddr(char const* text) {
    Hal::IpAddr a;
    a.from_string(text);
    return a;
}

// The client's log lines, gathered inside the child.
std::string errorOf(std::function<void()> const& f) {
    try {
        f();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no error";
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool startsWith(std::string const& s, std::string const& head) {
    return s.rfind(head, 0) == 0;
}

// v0 (peer v0p) with the given addresses.
std::string veth(std::vector<std::string> const& addrs = {}) {
    // Adds each address only while nothing has failed yet. Because stderr is merged into the
    // captured output, any output from `ip addr add` counts as a failure, and the first failing
    // address is the one reported.
    std::string r = HalTest::makeVeth("v0", "v0p");
    for (std::string const& a : addrs)
        if (r.empty() && !sh("ip addr add " + a + " dev v0 2>&1").empty())
            r = "cannot add " + a;
    return r;
}

// Neither sixteen nor seventeen letters fit, with their NUL, in the kernel's 16-byte interface
// name.
std::string const kName16 = "abcdefghijklmnop";
std::string const kName17 = "abcdefghijklmnopq";

TEST(NetLnkKernel, AddressQueries) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string r = veth({"192.0.2.1/24", "192.0.2.2/24"});
            if (!r.empty())
                return "SKIP: " + r;
            NetLnkSock& s = NetLnkSock::instance();
            struct {
                char const* addr;
                unsigned prefix;
                bool primary;
            } const cases[] = {
                {"192.0.2.1", 24, true}, {"192.0.2.2", 24, false}, {"192.0.2.1", 25, false},
                {"0.0.0.0", 24, false},  {"::", 0, false},         {"192.0.2.9", 24, false},
            };
            for (auto const& c : cases)
                HAL_NS_CHECK(s.mgmtIsIpPrimary("v0", kernelAddr(c.addr), c.prefix) == c.primary);

            // out starts with one element and the query appends after it, so the two kernel
            // records land at indexes 1 and 2 for a size of 3.
            std::vector<NetLnkSock::MgmtIp> out(1);
            Hal::IpAddr probe = kernelAddr("192.0.2.3");
            HAL_NS_CHECK(s.mgmtIpQuery("v0", 24, probe, out) == 0);
            HAL_NS_CHECK(out.size() == 3);
            HAL_NS_CHECK(out[1].addr == kernelAddr("192.0.2.1") && out[1].bcast == Hal::IpAddr());
            // Flag bit 0x01 is IFA_F_SECONDARY, set on the second address of the subnet; the first
            // address has no broadcast because `ip addr add` was given none.
            HAL_NS_CHECK(out[2].addr == kernelAddr("192.0.2.2") && (out[2].flags & 1) != 0);
            out.clear();
            // No address on v0 has prefix 25, so nothing is appended to the emptied vector.
            HAL_NS_CHECK(s.mgmtIpQuery("v0", 25, probe, out) == 0 && out.empty());

            // Without refresh the answer is the last dump's, whatever the kernel holds now.
            HAL_NS_CHECK(s.mgmtIsIpExisted("v0", kernelAddr("192.0.2.1"), 24, true));
            sh("ip addr del 192.0.2.1/24 dev v0");
            // The deleted address is still found from the previous dump; the next call asks the
            // kernel again and no longer finds it.
            HAL_NS_CHECK(s.mgmtIsIpExisted("v0", kernelAddr("192.0.2.1"), 24, false));
            HAL_NS_CHECK(!s.mgmtIsIpExisted("v0", kernelAddr("192.0.2.1"), 24, true));

            // Both names are refused with a Name Error, by the query and by the primary check
            // alike.
            for (std::string const& name : {kName16, kName17}) {
                HAL_NS_CHECK(startsWith(errorOf([&] { s.mgmtIpQuery(name, 24, probe, out); }),
                                        "Network Socket: Name Error"));
                HAL_NS_CHECK(startsWith(errorOf([&] { s.mgmtIsIpPrimary(name, probe, 24); }),
                                        "Network Socket: Name Error"));
            }
            // A name that fits but names no link gives an Open Error instead.
            HAL_NS_CHECK(startsWith(errorOf([&] { s.mgmtIsIpPrimary("nosuch", probe, 24); }),
                                    "Network Socket: Open Error"));
            return "";
        },
        true);
}

TEST(NetLnkKernel, MacLookups) {
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string r = veth();
            if (!r.empty())
                return "SKIP: " + r;
            NetLnkSock& s = NetLnkSock::instance();
            std::vector<uint8_t> mac;
            s.getMac("v0", mac);
            HAL_NS_CHECK(mac.size() == 6);
            // Six two-digit bytes and five colons take 17 characters, plus one for the NUL.
            char text[18];
            snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3],
                     mac[4], mac[5]);
            // The MAC read through the client must match the address `ip` reports for v0, and it
            // must appear exactly once.
            HAL_NS_CHECK(occurrences(sh("ip -j link show v0"), std::string("\"address\":\"") + text + "\"") ==
                         1);

            // The vector is filled first, so the check shows that an unknown or too-long name
            // empties it rather than leaving it as it was.
            for (std::string const& name : {std::string("nosuch"), kName17}) {
                mac.assign(3, 1);
                s.getMac(name, mac);
                HAL_NS_CHECK(mac.empty());
            }

            // The table is kept until reset.
            if (!HalTest::makeVeth("v1", "v1p").empty())
                return "SKIP: second veth refused";
            // v1 was made after the table was filled, so it is not found until reset drops the
            // table and the next lookup fetches the links again.
            s.getMac("v1", mac);
            HAL_NS_CHECK(mac.empty());
            s.reset();
            s.getMac("v1", mac);
            HAL_NS_CHECK(mac.size() == 6);
            // getIfMacs replaces the map's contents: the stale entry is gone and exactly the five
            // links lo, v0, v0p, v1 and v1p remain.
            NetLnkSock::MacMap all;
            all["stale"] = {};
            s.getIfMacs(all);
            HAL_NS_CHECK(all.size() == 5 && all.count("lo") == 1 && all.count("v0p") == 1 &&
                         all.count("stale") == 0);
            return "";
        },
        true);
}

TEST(NetLnkKernel, AddressAddBringsRouteAndRule) {
    // The test is left out where the kernel does not handle rule messages.
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the addresses added with their route and rule");
    struct Case {
        char const* addr;
        int prefix;
        char const* addrJson;
        char const* route;
        char const* ruleJson;
        char const* family;
    } const cases[] = {
        {"192.0.2.10", 24, "\"local\":\"192.0.2.10\",\"prefixlen\":24,\"broadcast\":\"192.0.2.255\"",
         "192.0.2.0/24 dev v0 scope link src 192.0.2.10 \n",
         "{\"priority\":245,\"src\":\"192.0.2.10\",\"table\":\"245\"}", "-4"},
        {"2001:db8:1::10", 64, "\"local\":\"2001:db8:1::10\",\"prefixlen\":64",
         "2001:db8:1::/64 dev v0 src 2001:db8:1::10 metric 1024 pref medium\n",
         "{\"priority\":245,\"src\":\"2001:db8:1::10\",\"table\":\"245\"}", "-6"},
    };
    // Each address is added with its subnet route in table 245 and a priority-245 rule that sends
    // traffic from that source to the table; the expected route text is `ip`'s own printout for
    // each family.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.addr);
        HAL_RUN_ISOLATED(
            [&c]() -> std::string {
                std::string r = veth();
                if (!r.empty())
                    return "SKIP: " + r;
                NetLnkSock& s = NetLnkSock::instance();
                std::string fam = c.family;
                for (int round = 0; round < 2; ++round) {
                    // The kernel finishes a new IPv6 address in the background and
                    // refuses a route from it until then; the second round adds
                    // everything again at once.
                    auto add = [&] { return s.mgmtIpAdd("v0", kernelAddr(c.addr), c.prefix, true) == 0; };
                    HAL_NS_CHECK(round == 0 ? HalTest::eventually(add) : add());
                    // A count of exactly one in both rounds shows that the second add leaves no
                    // duplicate address.
                    HAL_NS_CHECK(occurrences(sh("ip -j addr show dev v0"), c.addrJson) == 1);
                    std::string routes = sh("ip " + fam + " route show table 245");
                    // A route mismatch becomes the scenario's result, carrying what table 245
                    // holds.
                    if (routes != c.route)
                        return "table 245 holds: " + routes;
                    HAL_NS_CHECK(occurrences(sh("ip -j " + fam + " rule"), c.ruleJson) == 1);
                }
                // The delete removes the address together with its priority-245 rule in that
                // family.
                HAL_NS_CHECK(s.mgmtIpDel("v0", kernelAddr(c.addr)) == 0);
                HAL_NS_CHECK(occurrences(sh("ip -j addr show dev v0"), c.addrJson) == 0);
                HAL_NS_CHECK(occurrences(sh("ip -j " + fam + " rule"), "\"priority\":245") == 0);
                return "";
            },
            true);
    }
}

TEST(NetLnkKernel, AddressChangeFaults) {
    bool const rules = HalTest::kernelServes(HalTest::KernelPath::RuleMessages,
                                             "the address added over a link that is down");
    HAL_RUN_ISOLATED(
        [rules]() -> std::string {
            std::string r = veth({"192.0.2.10/24"});
            if (!r.empty())
                return "SKIP: " + r;
            LogLines log;
            NetLnkSock& s = NetLnkSock::instance();
            HAL_NS_CHECK(s.mgmtIpDel("v0", kernelAddr("192.0.2.11")) == -1);
            HAL_NS_CHECK(log.has("mgmtIpDel - zero prefix length. delete ignored."));
            // The kernel refuses a prefix longer than the address.
            HAL_NS_CHECK(errorOf([&] { s.mgmtIpAdd("v0", kernelAddr("192.0.2.20"), 33, false); }) ==
                         "Network Socket: IP Addr changes Error ");
            // An address carrying a route-domain suffix is refused with the same error.
            HAL_NS_CHECK(errorOf([&] { s.mgmtIpAdd("v0", kernelAddr("2001:db8::1%3"), 64, false); }) ==
                         "Network Socket: IP Addr changes Error ");
            // A 16-letter name fails the name check before anything else is reported.
            HAL_NS_CHECK(startsWith(errorOf([&] { s.mgmtIpAdd(kName16, kernelAddr("192.0.2.20"), 24, false); }),
                                    "Network Socket: Name Error"));
            if (!rules)
                return "";
            // A subnet route over a link that is down is refused: the address
            // and its rule are made, and the add reports the failure.
            sh("ip link set v0 down");
            HAL_NS_CHECK(s.mgmtIpAdd("v0", kernelAddr("192.0.2.30"), 24, true) == -1);
            HAL_NS_CHECK(occurrences(sh("ip -j addr show dev v0"), "\"local\":\"192.0.2.30\"") == 1);
            HAL_NS_CHECK(occurrences(sh("ip -j rule"), "\"src\":\"192.0.2.30\"") == 1);
            // Table 245 is left without the subnet route.
            HAL_NS_CHECK(sh("ip route show table 245").empty());
            return "";
        },
        true);
}

TEST(NetLnkKernel, DeleteAll) {
    HAL_NEEDS_KERNEL_PATH(HalTest::KernelPath::RuleMessages, "the deletion of every address with its rule");
    HAL_RUN_ISOLATED(
        []() -> std::string {
            std::string r = veth();
            if (!r.empty())
                return "SKIP: " + r;
            NetLnkSock& s = NetLnkSock::instance();
            HAL_NS_CHECK(s.mgmtIpAdd("v0", kernelAddr("192.0.2.40"), 24, false) == 0);
            HAL_NS_CHECK(s.mgmtIpAdd("v0", kernelAddr("2001:db8::40"), 64, false) == 0);
            // A single delete covers both families, removing the IPv4 and IPv6 addresses and
            // leaving no priority-245 rule in either family's list.
            HAL_NS_CHECK(s.mgmtIpDelAll("v0") == 0);
            HAL_NS_CHECK(occurrences(sh("ip -j addr show dev v0"), "\"local\"") == 0);
            HAL_NS_CHECK(occurrences(sh("ip -j rule") + sh("ip -j -6 rule"), "\"priority\":245") == 0);
            return "";
        },
        true);
}

std::string routesScenario() {
    std::string r = veth({"192.0.2.10/24"});
    if (!r.empty())
        return "SKIP: " + r;
    LogLines log;
    NetLnkSock& s = NetLnkSock::instance();
    Hal::IpAddr const any = kernelAddr("0.0.0.0"), gw = kernelAddr("192.0.2.254"), none;
    // Joins the main table's default routes and table 245 with "|", so an empty side shows as
    // nothing on its side of the bar.
    auto tables = [] { return sh("ip route show table main default") + "|" + sh("ip route show table 245"); };

    struct {
        int sccp;
        uint16_t mtu;
        char const* expect;
    } const cases[] = {
        {0, 0, "default via 192.0.2.254 dev v0 metric 9 \n|default via 192.0.2.254 dev v0 metric 5 \n"},
        {1, 0, "|default via 192.0.2.254 dev v0 metric 5 \n"},
        {2, 0, "default via 192.0.2.254 dev v0 metric 9 \n|"},
        {1, 1400, "|default via 192.0.2.254 dev v0 metric 5 mtu 1400 \n"},
    };
    // The sccp argument chooses the tables: 0 writes the default route to both, 1 only to table
    // 245, and 2 only to main. The main copy shows metric 9 though 5 is passed, and an MTU of 1400
    // appears only on the table-245 route.
    for (auto const& c : cases) {
        HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_ADD, "v0", any, 0, gw, nullptr, c.mtu, 5, c.sccp) == 0);
        std::string got = tables();
        if (got != c.expect)
            return "sccp " + std::to_string(c.sccp) + " gave: " + got;
        // A delete with sccp 0 clears both tables before the next case.
        HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_DEL, "v0", any, 0, gw, nullptr, 0, 5, 0) == 0);
        HAL_NS_CHECK(tables() == "|");
    }
    // A delete of what is not there is logged, not failed.
    HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_DEL, "v0", any, 0, gw, nullptr, 0, 5, 0) == 0);
    HAL_NS_CHECK(log.has("Kernel returns error (probably not existed): "));

    // A link route to a subnet, without gateway, checks the name.
    Hal::IpAddr src = kernelAddr("192.0.2.10");
    HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_ADD, "v0", kernelAddr("192.0.2.128"), 25, none, &src, 0, 7, 1) == 0);
    HAL_NS_CHECK(sh("ip route show table 245") ==
                 "192.0.2.128/25 dev v0 scope link src 192.0.2.10 metric 7 \n");
    HAL_NS_CHECK(startsWith(errorOf([&] {
                                s.mgmtRoute(NetLnkSock::NETLINK_ADD, kName16, kernelAddr("192.0.2.128"), 25, none,
                                            &src, 0, 7, 1);
                            }),
                            "Network Socket: Name Error"));
    // With a gateway the name is not looked at.
    HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_ADD, kName17, any, 0, gw, nullptr, 0, 5, 1) == 0);

    // A non-zero route domain anywhere: nothing is sent.
    std::string before = tables();
    Hal::IpAddr rd = kernelAddr("192.0.2.254%3");
    // which picks the part that carries route domain 3: first the destination, then the gateway,
    // then the source; each is refused with the same error.
    for (int which = 0; which < 3; ++which) {
        Hal::IpAddr const& dest = which == 0 ? kernelAddr("192.0.2.128%3") : any;
        HAL_NS_CHECK(errorOf([&] {
                         s.mgmtRoute(NetLnkSock::NETLINK_ADD, "v0", dest, which == 0 ? 25 : 0,
                                     which == 1 ? rd : gw, which == 2 ? &rd : nullptr, 0, 5, 0);
                     }) == "Network Socket: IP Addr changes Error ");
    }
    // Unchanged tables show that none of the three refused calls changed a route.
    HAL_NS_CHECK(tables() == before);

    // A gateway off the link is refused: logged, and the add fails.
    sh("ip addr flush dev v0 && ip addr add 192.0.2.10/25 dev v0");
    // Clearing the log makes the check below see only the line from this add.
    log.clear();
    HAL_NS_CHECK(s.mgmtRoute(NetLnkSock::NETLINK_ADD, "v0", any, 0, kernelAddr("192.0.2.200"), nullptr, 0, 5, 0) ==
                 -1);
    HAL_NS_CHECK(log.has("Kernel returns error"));
    return "";
}

TEST(NetLnkKernel, Routes) {
    HAL_RUN_ISOLATED(routesScenario, true);
}

TEST(NetLnkKernel, Rename) {
    bool const rename = HalTest::kernelServes(HalTest::KernelPath::RenameIoctl,
                                              "the renames the kernel carries out or refuses");
    HAL_RUN_ISOLATED(
        [rename]() -> std::string {
            std::string r = HalTest::makeVeth("v1", "v1p");
            if (!r.empty())
                return "SKIP: " + r;
            NetLnkSock& s = NetLnkSock::instance();
            // Administratively up: "UP" among the flags of `ip -o link`.
            auto upNamed = [](std::string const& name) {
                std::string line = sh("ip -o link show " + name + " 2>/dev/null");
                std::string::size_type open = line.find('<'), close = line.find('>');
                if (open == std::string::npos || close == std::string::npos)
                    return false;
                // Commas around the list make ",UP," match a whole flag, so LOWER_UP alone does
                // not count: "BROADCAST,UP,LOWER_UP" becomes ",BROADCAST,UP,LOWER_UP," and
                // matches.
                std::string flags = "," + line.substr(open + 1, close - open - 1) + ",";
                return flags.find(",UP,") != std::string::npos;
            };
            std::string v1 = "v1", bad = "bad/name", mgmt = "mgmt0", peer = "v1p", tooLong = kName16;
            // A name too long is refused before the kernel is asked.
            HAL_NS_CHECK(s.mgmtDevRename(v1, tooLong) == -1);
            HAL_NS_CHECK(upNamed("v1"));
            // An existing name: nothing changes.
            HAL_NS_CHECK(s.mgmtDevRename(peer, v1) == 0);
            HAL_NS_CHECK(upNamed("v1p") && upNamed("v1"));
            if (!rename)
                return "";
            // The kernel refuses a name with a slash; the call returns -1 and v1 stays up under
            // its old name.
            HAL_NS_CHECK(s.mgmtDevRename(v1, bad) == -1);
            HAL_NS_CHECK(upNamed("v1"));
            // After the rename the link is up under its new name and no link answers to v1.
            HAL_NS_CHECK(s.mgmtDevRename(v1, mgmt) == 0);
            HAL_NS_CHECK(upNamed("mgmt0"));
            HAL_NS_CHECK(sh("ip link show v1 2>/dev/null").empty());
            // mgmt0 is now taken, so renaming the peer to it changes nothing and still returns 0.
            HAL_NS_CHECK(s.mgmtDevRename(peer, mgmt) == 0);
            HAL_NS_CHECK(upNamed("v1p") && upNamed("mgmt0"));
            return "";
        },
        true);
}

}  // namespace
