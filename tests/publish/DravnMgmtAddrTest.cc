// The daemon's management address and route requests against the recording
// management-interface fake, and against the host NIC's real service on a
// veth named eth0 in the test's private network (the virtual appliances' service,
// whose addresses and routes are the host NIC's).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DravnHostFixture.h"
#include "NetNs.h"
#include "core/HalSvcs.h"
#include "svc/mgmtif/MockMgmtIfSvc.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// Each fake call is recorded as one string: the method name followed by its arguments.
typedef std::vector<std::string> MgmtCalls;

// Parses text into an address. The result of from_string is not checked.
Hal::IpAddr mgmtAddr(const char* text) {
    Hal::IpAddr a;
    a.from_string(text);
    return a;
}

// Every request here has this shape: an op structure that wraps one object structure holding the
// items.
DravnItem mgmtOp(uint32_t op, uint32_t object, DravnItems items) {
    return DravnItem::structure(op, {DravnItem::structure(object, std::move(items))});
}

// Fixture that starts the daemon and reads the management-interface calls it makes.
class DravnMgmtAddr : public HalTest::DravnHostFixture {
protected:
    void SetUp() override {
        HalTest::DravnHostFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The daemon must be running before any request is dispatched.
        ASSERT_EQ(0, start("gruskd"));
        // Startup lines are dropped, so later log checks see only the lines from the test itself.
        log.clear();
    }
    // Sets the address and prefix that the fake reports as already held. The daemon compares
    // requests against these values and falls back on the prefix.
    void hold(const char* addr, int prefix) {
        HalTest::fakeMgmtIf().heldAddr = mgmtAddr(addr);
        HalTest::fakeMgmtIf().heldPrefix = prefix;
    }
    MgmtCalls& calls() { return HalTest::fakeMgmtIf().calls; }
};

TEST_F(DravnMgmtAddr, AddressCreateTable) {
    const struct {
        const char* what;
        const char* held;  // null: none
        int heldPrefix;
        DravnItems items;
        MgmtCalls expected;
    } cases[] = {
        {"same address and mask", "10.1.1.5", 24,
         {DravnItem::ipItem(2092, "10.1.1.5"), DravnItem::ipItem(2093, "255.255.255.0")}, {}},
        {"new mask", "10.1.1.5", 24,
         {DravnItem::ipItem(2092, "10.1.1.5"), DravnItem::ipItem(2093, "255.255.0.0")},
         {"newMgmtIpAddr 10.1.1.5 16 0"}},
        {"DHCP", "10.1.1.5", 24,
         {DravnItem::ipItem(2092, "10.1.1.9"), DravnItem::ipItem(2093, "255.255.0.0"), DravnItem::ulong(18070, 1)},
         {}},
        {"unspecified v4", "10.1.1.5", 24, {DravnItem::ipItem(2092, "0.0.0.0")}, {}},
        {"unspecified v6", "10.1.1.5", 24, {DravnItem::ipItem(2092, "::")}, {}},
        {"no address", "10.1.1.5", 24, {DravnItem::ipItem(2093, "255.255.0.0")}, {}},
        {"no netmask, none held", nullptr, 0, {DravnItem::ipItem(2092, "10.1.1.7")}, {"newMgmtIpAddr 10.1.1.7 24 0"}},
        {"no netmask, /20 held", "10.1.1.5", 20, {DravnItem::ipItem(2092, "10.1.1.7")},
         {"newMgmtIpAddr 10.1.1.7 20 0"}},
        {"invalid netmask", "10.1.1.5", 20,
         {DravnItem::ipItem(2092, "10.1.1.7"), DravnItem::ipItem(2093, "255.0.255.0")},
         {"newMgmtIpAddr 10.1.1.7 20 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.held != nullptr) {
            hold(c.held, c.heldPrefix);
        } else {
            // A prefix of -1 means no address is held.
            HalTest::fakeMgmtIf().heldPrefix = -1;
        }
        calls().clear();
        // The same items are sent under both ops, and each is expected to make the same calls.
        // That is why the expected list is doubled.
        for (uint32_t op : {2906u, 2908u}) {
            EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(op, 2091, c.items)}));
        }
        MgmtCalls twice = c.expected;
        twice.insert(twice.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(twice, calls());
    }
    // Printed by the "same address and mask" case, which makes no call.
    EXPECT_TRUE(log.anyLineWith("dravn_admin_ip_process: No change to admin IP, ignored."));
}

TEST_F(DravnMgmtAddr, ARouteDomainEndsTheMessage) {
    hold("10.1.1.5", 24);
    // An address or netmask carrying a "%5" route-domain suffix is rejected.
    for (const DravnItem& bad : {DravnItem::ipItem(2092, "10.1.1.9%5"), DravnItem::ipItem(2093, "255.255.0.0%5")}) {
        // The message returns 0x01020001. The valid second op in the same message is not carried
        // out either, so no call is recorded.
        EXPECT_EQ(0x01020001u, dispatched({mgmtOp(2906, 2091, {bad}),
                                           mgmtOp(2906, 2091, {DravnItem::ipItem(2092, "10.1.1.8")})}));
        EXPECT_EQ(0x01020001u, dispatched({mgmtOp(2913, 2091, {bad}), mgmtOp(2913, 2091, {})}));
    }
    // No case in the loop reached the service.
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(log.anyLineWith(
        "dravn_admin_ip_process request ignored: failed to read IP addr and netmask from DRAVN message"));
}

TEST_F(DravnMgmtAddr, AddressDelete) {
    hold("10.1.1.5", 24);
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2913, 2091, {DravnItem::ipItem(2092, "10.1.1.5"),
                                                        DravnItem::ipItem(2093, "255.255.255.0")})}));
    // Without an address the unset one goes to the service, which holds no
    // such address.
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2913, 2091, {})}));
    // Makes the next delete throw.
    HalTest::fakeMgmtIf().faults.set("delMgmtIpAddr", HalTest::Fault::stdError, "gone");
    // The exception is logged and the request still returns DRAVN_OK. That failing call adds no
    // entry to the recorded calls, so the list below has two entries.
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2913, 2091, {DravnItem::ipItem(2092, "10.1.1.5")})}));
    EXPECT_EQ((MgmtCalls{"delMgmtIpAddr 10.1.1.5 0", "delMgmtIpAddr unset 0"}), calls());
    EXPECT_TRUE(log.anyLineWith("dravn_admin_ip_remove, delMgmtAddr() catch exception: gone, possibly nonexistent."));
}

TEST_F(DravnMgmtAddr, RouteTable) {
    // A delete of the default route uses this held gateway instead of the gateway in the request.
    HalTest::fakeMgmtIf().heldGateway = mgmtAddr("10.1.1.254");
    const struct {
        const char* what;
        uint32_t op;
        DravnItems items;
        uint32_t result;
        MgmtCalls expected;
    } cases[] = {
        {"create",
         2906,
         {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.0.0"), DravnItem::ulong(408, 1),
          DravnItem::ipItem(409, "192.168.1.1"), DravnItem::uword(410, 9000)},
         0,
         {"newMgmtRoute 10.0.0.0 8 192.168.1.1 null 9000 0"}},
        {"defaults", 2908, {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.0.0")}, 0,
         {"updMgmtRoute 10.0.0.0 8 0.0.0.0 null 1500 0"}},
        {"negative bit count", 2906, {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.255.0")},
         0x01020001u, {}},
        {"no netmask", 2906, {DravnItem::ipItem(406, "10.0.0.0")}, 0x01020001u, {}},
        {"route domain", 2906, {DravnItem::ipItem(406, "10.0.0.0%2"), DravnItem::ipItem(407, "255.0.0.0")},
         0x01020001u, {}},
        {"gateway route domain", 2906,
         {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.0.0"),
          DravnItem::ipItem(409, "10.1.1.1%2")},
         0x01020001u, {}},
        {"delete default", 2913,
         {DravnItem::ipItem(406, "0.0.0.0"), DravnItem::ipItem(407, "0.0.0.0"), DravnItem::ipItem(409, "10.9.9.9")},
         0, {"delMgmtRoute 0.0.0.0 0 10.1.1.254 null 0 0"}},
        {"delete other", 2913,
         {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.0.0"), DravnItem::uword(410, 9000)},
         0, {"delMgmtRoute 10.0.0.0 8 0.0.0.0 null 0 0"}},
    };
    // Calls are cleared per case, so each case is checked only against its own calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        calls().clear();
        EXPECT_EQ(c.result, dispatched({mgmtOp(c.op, 405, c.items)}));
        EXPECT_EQ(c.expected, calls());
    }
    // The route create throws "exists". The request still succeeds and the failure is only logged.
    HalTest::fakeMgmtIf().faults.set("newMgmtRoute", HalTest::Fault::stdError, "exists");
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2906, 405, {DravnItem::ipItem(406, "10.0.0.0"),
                                                       DravnItem::ipItem(407, "255.0.0.0")})}));
    EXPECT_TRUE(log.anyLineWith(
        "dravn_route_mgmt_entry_process act:1, exception caught:exists, probably already existed."));
}

TEST_F(DravnMgmtAddr, RealHostServiceOnEth0) {
    // Returns why the veth could not be made, or an empty string on success. The test is skipped
    // when the veth cannot be made.
    std::string refused = HalTest::makeVeth("eth0", "peer0");
    if (!refused.empty()) {
        GTEST_SKIP() << refused;
    }
    // The services are rebuilt with the mgmtif factory returning MockMgmtIfSvc. Results are then
    // checked through the host's ip command rather than through the recording fake.
    HalSvcs::resetForTest();
    HalTest::config().fakes = true;
    HalTest::config().mgmtif = [] { return new Hal::MockMgmtIfSvc; };
    HalSvcs::initAll(HalTest::kTestKey);
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2906, 2091, {DravnItem::ipItem(2092, "10.1.1.5"),
                                                        DravnItem::ipItem(2093, "255.255.0.0")})}));
    std::string addrs = HalTest::sh("ip -j -4 addr show dev eth0");
    EXPECT_NE(std::string::npos, addrs.find("\"local\":\"10.1.1.5\",\"prefixlen\":16")) << addrs;

    DravnItems route = {DravnItem::ipItem(406, "10.0.0.0"), DravnItem::ipItem(407, "255.0.0.0"),
                        DravnItem::ipItem(409, "10.1.1.254"), DravnItem::uword(410, 9000)};
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2906, 405, route)}));
    std::string routes = HalTest::sh("ip -j -4 route show table all");
    EXPECT_NE(std::string::npos, routes.find("\"dst\":\"10.0.0.0/8\",\"gateway\":\"10.1.1.254\"")) << routes;
    // The MTU of 9000 sent in item 410 is expected on the installed route.
    EXPECT_NE(std::string::npos, routes.find("\"mtu\":9000")) << routes;
    EXPECT_EQ(DRAVN_OK, dispatched({mgmtOp(2913, 405, route)}));
    routes = HalTest::sh("ip -j -4 route show table all");
    EXPECT_EQ(std::string::npos, routes.find("\"dst\":\"10.0.0.0/8\"")) << routes;
}

}  // namespace
