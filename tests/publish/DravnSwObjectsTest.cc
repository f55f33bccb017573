// The switch model's small objects, the virtual trunks and a guest's VLAN
// list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DravnDevicesKit.h"

namespace {

using HalTest::DravnItem;
using HalTest::DravnItems;

// The tests reach the socket, the log and the captured-output helpers through DravnDevicesFixture,
// which this fixture leaves unchanged.
class DravnSwObjects : public HalTest::DravnDevicesFixture {};

// Each creation call sends one structure, and the platform's values land in the objects. Two
// domain creations differ only in their 713 and 714 items. Three edges differ in local interface,
// item 723 and the shadow byte. Two bundles differ in type. One member object carries slot 2.
TEST_F(DravnSwObjects, DomainsEdgesAndBundlesCarryTheirPlatformsValues) {
    // The family decides the domain's range. With this value, items 713 and 714 are expected to be
    // 32 and 4094. The next value gives 6 and 63. Item 3465 carries the domain number 12 both
    // times.
    HalSvcs::sysFam = 0x8000000;
    dravn_switch_domain_create(sock.fd, Hal::SW_PMX, 12, 1);
    HalSvcs::sysFam = 0x4000000;
    dravn_switch_domain_create(sock.fd, Hal::SW_PMX, 12, 1);

    // The same edge is created three times, and only localIf and shadow change. So items 722,
    // 4553, 4554, 4549 and 4548 must be identical in all three objects.
    Hal::SwEdge e = {Hal::SwSvc::EDGE_LINK, "4.3", Hal::SW_5692_2, 1, "2.9", Hal::SW_PMX, 2, 0};
    // The first edge, under this type, is expected with item 723 equal to 3. The second edge,
    // under the same type, is expected with 2, so 723 does not follow sysType alone.
    HalSvcs::sysType = 0x54;
    dravn_switch_edge_create(sock.fd, Hal::SW_PMX, e, 1);
    e.localIf = "4.5";
    dravn_switch_edge_create(sock.fd, Hal::SW_PMX, e, 1);
    HalSvcs::sysType = 0x55;
    e.localIf = "4.4";
    // Only the third edge sets shadow, so only its object ends with byte item 4395.
    e.shadow = 1;
    dravn_switch_edge_create(sock.fd, Hal::SW_PMX, e, 1);

    // The slot shows up as uword 14704 in each bundle object and as uword 14712 in the member
    // object.
    HalTest::fakePlatform().slot = 2;
    Hal::IfBundle b;
    b.members = {"1.1"};
    dravn_ifbundle_create(sock.fd, "2/b0", b, 1);
    // Only the type changes between the two bundles. Item 14705 goes from 2 to 1, and the log's
    // "bundled" flag goes from 0 to 1.
    b.type = Hal::IfBundle::TYPE_1;
    dravn_ifbundle_create(sock.fd, "2/b1", b, 1);
    // The member name is passed already slot-prefixed, and it appears unchanged as item 14710.
    dravn_ifbundle_mbr_create(sock.fd, "2/b1", "2/1.1", 1);

    // Objects come out in call order. The domain and edge calls add no log lines; only the bundle
    // and member calls appear below.
    EXPECT_EQ(
        (std::vector<DravnItem>{
            DravnItem::structure(711, {DravnItem::ulong(712, 2), DravnItem::ulong(713, 32),
                                       DravnItem::ulong(714, 4094), DravnItem::uword(3465, 12)}),
            DravnItem::structure(711, {DravnItem::ulong(712, 2), DravnItem::ulong(713, 6),
                                       DravnItem::ulong(714, 63), DravnItem::uword(3465, 12)}),
            DravnItem::structure(
                721, {DravnItem::ulong(722, 8), DravnItem::string(724, "4.3"), DravnItem::ulong(723, 3),
                      DravnItem::uword(4553, 1), DravnItem::uword(4554, 2), DravnItem::string(4549, "2.9"),
                      DravnItem::ulong(4548, 1)}),
            DravnItem::structure(
                721, {DravnItem::ulong(722, 8), DravnItem::string(724, "4.5"), DravnItem::ulong(723, 2),
                      DravnItem::uword(4553, 1), DravnItem::uword(4554, 2), DravnItem::string(4549, "2.9"),
                      DravnItem::ulong(4548, 1)}),
            DravnItem::structure(
                721, {DravnItem::ulong(722, 8), DravnItem::string(724, "4.4"), DravnItem::ulong(723, 2),
                      DravnItem::uword(4553, 1), DravnItem::uword(4554, 2), DravnItem::string(4549, "2.9"),
                      DravnItem::ulong(4548, 1), DravnItem::byte(4395, 1)}),
            DravnItem::structure(14701, {DravnItem::string(14702, "2/b0"), DravnItem::ulong(14705, 2),
                                         DravnItem::ulong(14703, 0), DravnItem::uword(14704, 2)}),
            DravnItem::structure(14701, {DravnItem::string(14702, "2/b1"), DravnItem::ulong(14705, 1),
                                         DravnItem::ulong(14703, 0), DravnItem::uword(14704, 2)}),
            DravnItem::structure(14709, {DravnItem::string(14711, "2/b1"), DravnItem::string(14710, "2/1.1"),
                                         DravnItem::uword(14712, 2)}),
        }),
        objects());
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: dravn_ifbundle_create: 2/b0 1 mbrs (bundled:0)",
                                        "012a0007:7: dravn_ifbundle_create: 2/b1 1 mbrs (bundled:1)",
                                        "012a0007:7: dravn_interface_bundle_mbr_create: 2/1.1 (2/b1)"}),
              logLines());
}

// Each case makes one library call fail and then runs one creation call. Every case expects a
// level-2 line, except a failing clear during domain creation, which must log nothing.
TEST_F(DravnSwObjects, FailedObjectsAreLoggedEachWithItsOwnLine) {
    Hal::SwEdge e;
    Hal::IfBundle b;
    Hal::VTrunk t;
    const struct {
        const char* call;
        std::function<void()> send;
        // A null line means the case must produce no "012a0002" line at all.
        const char* line;  // null: none
    } cases[] = {
        {"dravnmsg_send", [&] { dravn_switch_domain_create(sock.fd, Hal::SW_PMX, 1, 1); },
         "012a0002:2: Error sending switch_domain_create = 102010c"},
        {"dravnmsg_clear", [&] { dravn_switch_domain_create(sock.fd, Hal::SW_PMX, 1, 1); }, nullptr},
        {"dravnmsg_clear", [&] { dravn_switch_edge_create(sock.fd, Hal::SW_PMX, e, 1); },
         "012a0002:2: Error sending switch_edge_create = 102010c"},
        {"dravnmsg_clear", [&] { dravn_ifbundle_create(sock.fd, "b", b, 1); },
         "012a0002:2: Error creating interface_bundle = 102010c"},
        {"dravnmsg_clear", [&] { dravn_ifbundle_mbr_create(sock.fd, "b", "m", 1); },
         "012a0002:2: Error sending interface_bundle_mbr create = 102010c"},
        {"dravnmsg_clear", [&] { dravn_vtrunk_create(sock.fd, t, 1); },
         "012a0002:2: Error sending trunk_virtual create = 102010c"},
        {"dravnmsg_clear", [&] { dravn_vtrunk_mbr_create(sock.fd, "t", "m", false, 1); },
         "012a0002:2: Error sending trunk_virtual_mbr create = 102010c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line != nullptr ? c.line : c.call);
        // The log is cleared per case, so linesWith counts only what this case produced.
        log.clear();
        // Arms the named call to fail with DRAVN_E_IO before the creation call runs.
        ASSERT_EQ(DRAVN_OK, dravn_test_fail_call(c.call, 1, DRAVN_E_IO));
        c.send();
        // Disarms the failure so it cannot carry over into the next case or into the final sent()
        // check.
        dravn_test_reset();
        // Exactly one error line is expected, so a failure is reported once and not repeated by
        // outer layers.
        EXPECT_EQ(c.line != nullptr ? 1u : 0u, linesWith("012a0002").size());
        if (c.line != nullptr) {
            EXPECT_EQ(1u, linesWith(c.line).size());
        }
    }
    // No case puts a message on the wire, including the domain case whose failure is silent.
    EXPECT_TRUE(sent().empty());
}

// Each trunk is sent followed by its own members. Member names get the slot as a "3/" prefix, and
// the slot also goes out as item 9172.
TEST_F(DravnSwObjects, TrunksGoOutWithTheirMembersSlotPrefixed) {
    HalTest::fakePlatform().slot = 3;
    Hal::VTrunk t1;
    t1.name = "default";
    t1.id = 8;
    // The VLAN 0xffff appears both as uword 9166 and as 65535 in the trunk's log line.
    t1.vlan = 0xffff;
    t1.mode = 1;
    t1.param2 = 100;
    t1.param3 = 16;
    // Each member's second field becomes item 9173 and the "mstr" value in its log line. Its third
    // field appears in neither.
    t1.members = {{"0.1", 1, 0}, {"0.2", 0, 1}};
    Hal::VTrunk t2;
    t2.name = "empty";
    t2.mode = 3;
    // The trunks are published in this container's order, "default" then "empty".
    HalTest::fakeSwitch().vtrunks = {{"default", t1}, {"empty", t2}};
    // The push returns 0 when every trunk went out.
    EXPECT_EQ(0, dravn_push_trunk_virtuals(sock.fd, 1));
    EXPECT_EQ(
        (std::vector<DravnItem>{
            DravnItem::structure(
                9159, {DravnItem::string(9160, "default"), DravnItem::uword(9166, 0xffff),
                       DravnItem::ulong(9165, 2), DravnItem::uword(9164, 8), DravnItem::ulong(9163, 1),
                       DravnItem::uword(13373, 100), DravnItem::uword(13374, 16)}),
            DravnItem::structure(9168, {DravnItem::string(9171, "default"), DravnItem::string(9169, "3/0.1"),
                                        DravnItem::uword(9172, 3), DravnItem::ulong(9173, 1)}),
            DravnItem::structure(9168, {DravnItem::string(9171, "default"), DravnItem::string(9169, "3/0.2"),
                                        DravnItem::uword(9172, 3), DravnItem::ulong(9173, 0)}),
            DravnItem::structure(
                9159, {DravnItem::string(9160, "empty"), DravnItem::uword(9166, 0), DravnItem::ulong(9165, 1),
                       DravnItem::uword(9164, 0), DravnItem::ulong(9163, 1), DravnItem::uword(13373, 0),
                       DravnItem::uword(13374, 0)}),
        }),
        objects());
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: dravn_vtrunk_create: default 65535",
                                        "012a0007:7: dravn_vtrunk_mbr_create: 3/0.1 (default) (mstr:1)",
                                        "012a0007:7: dravn_vtrunk_mbr_create: 3/0.2 (default) (mstr:0)",
                                        "012a0007:7: dravn_vtrunk_create: empty 0"}),
              logLines());

    // The services' errors reach the host.
    HalTest::fakeSwitch().faults.set("vtrunkmap", HalTest::Fault::notSupported);
    // With the trunk map reporting notSupported, NoSuchSvcErr leaves dravn_push_trunk_virtuals
    // uncaught.
    EXPECT_THROW(dravn_push_trunk_virtuals(sock.fd, 1), Hal::NoSuchSvcErr);
}

// Status 1 publishes the VLAN list, and statuses 0, 2, 3 and 4 publish nothing. An empty list
// still goes out as an empty array. Elements come out ordered by name. A failing element count is
// logged at level 3.
TEST_F(DravnSwObjects, OnlyRefreshedVlansArePublished) {
    Hal::SwSvc::NimboVlanInfos& v = HalTest::fakeSwitch().vlanInfo;
    for (uint32_t status : {0u, 2u, 3u, 4u}) {
        v.status = status;
        // A VLAN is present in every round, so the silence comes from the status and not from an
        // empty list.
        v.vlans["v10"] = {"v10", 10};
        dravn_publish_vlans_configs(sock.fd, true);
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(logLines().empty());

    v.status = 1;
    v.vlans.clear();
    // With no VLANs, an object is still sent, holding an empty 11013 array, and "entries:0" is
    // logged.
    dravn_publish_vlans_configs(sock.fd, false);
    // v20 is inserted before v10, yet the expected array lists v10 first.
    v.vlans["v20"] = {"v20", 20};
    v.vlans["v10"] = {"v10", 10};
    dravn_publish_vlans_configs(sock.fd, false);
    // Builds one expected 9149 element: the name as string 9150 and the tag as uword 9151.
    auto element = [](const char* name, uint16_t tag) {
        return DravnItem::structure(9149, {DravnItem::string(9150, name), DravnItem::uword(9151, tag)});
    };
    EXPECT_EQ((std::vector<DravnItem>{
                  DravnItem::structure(11011, {DravnItem::array(11013, 9149, {})}),
                  DravnItem::structure(
                      11011, {DravnItem::array(11013, 9149, {element("v10", 10), element("v20", 20)})}),
              }),
              objects());
    EXPECT_EQ((std::vector<std::string>{"012a0007:7: Vlan Configs Version: 0xb701, entries:0 ",
                                        "012a0007:7: Vlan Configs Version: 0xb701, entries:2 ",
                                        "012a0007:7: publishing Vlan name: v10, tag: 10",
                                        "012a0007:7: publishing Vlan name: v20, tag: 20"}),
              logLines());

    log.clear();
    // Fails the second element-count call with DRAVN_E_TOO_LONG. Exactly one level-3 line must
    // name the VLAN publish.
    ASSERT_EQ(DRAVN_OK, dravn_test_fail_call("dravnmsg_count_element", 2, DRAVN_E_TOO_LONG));
    dravn_publish_vlans_configs(sock.fd, false);
    EXPECT_EQ(1u,
              linesWith("012a0003:3: dravn_publish_vlan_allowed error publishing vlan_allow_info (1020104)")
                  .size());
}

}  // namespace
