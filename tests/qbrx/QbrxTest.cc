/*
 * Checks how the QBRX bridge support turns a simulated inventory into switch, interface, NIC, edge
 * and QBRX records. The Bridge struct writes /proc/cpuinfo text and PCI functions into an
 * inventory, and holds the maps that SwSvcHlprs fills. Each test fills the inventory, then calls
 * addQBRXe2 through helpers() and reads the maps and log lines back. Other tests drive
 * QBRXInserter one device at a time and call its assignDie directly. The last test exercises the
 * bundle and trunk helpers on hand-built maps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Inventory.h"
#include "LogLines.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/SwSvcHlprs.h"

namespace {

using Hal::Intfc;
using Hal::PciDevInfo;
using Hal::QBRXInserter;
using Hal::SwEdge;
using Hal::SwSvc;

// Vendor ID given to every PCI function the tests add, and expected back on each engine's NIC
// record.
const uint16_t kVendor = 0xB7B7;

// The model's maps, a bridge inventory and the processor list, with the
// helper object over them.
struct Bridge {
    // `dies` packages of `cpus` / `dies` processors each.
    void cpus(int cpus, int dies) {
        std::string text;
        for (int i = 0; i < cpus; ++i) {
            // One blank-line-separated block per processor, with the package cycling through
            // 0..dies-1; cpus(8, 2) gives processors 0 to 7 with physical ids 0,1,0,1,… and so
            // four per package.
            text += "processor\t: " + std::to_string(i) + "\nphysical id\t: " + std::to_string(i % dies) + "\n\n";
        }
        inv.root.write("/proc/cpuinfo", text);
    }
    // An LBB at device 0 and `xnls` XNL functions of `devid` from device 1
    // on, on `bus`.
    void bridgeOn(uint8_t bus, unsigned xnls, uint16_t devid = 7) {
        // The LBB is function 0 of device 0 with device ID 6. Its first base address is set so the
        // first test can find it again as the QBRX record's bar0.
        inv.fx.add(bus, 0, 0, kVendor, 6, 0x0b40).base[0] = 0xfe800000;
        for (unsigned i = 0; i < xnls; ++i) {
            // XNLs take devices 1, 2, … xnls, each as function 0 and each with the same class as
            // the LBB.
            inv.fx.add(bus, static_cast<uint8_t>(1 + i), 0, kVendor, devid, 0x0b40);
        }
    }
    Hal::SwSvcHlprs& helpers() {
        // The object is built on first use and then kept, so values set through helpers()
        // (xnlExtra, xnlCounter) stay in force for a later addQBRXe2 on the same object. Each test
        // fills the inventory before its first call.
        if (!hlp) {
            hlp.reset(new Hal::SwSvcHlprs(switches, edges, nics, qbrxs, inv.source()));
        }
        return *hlp;
    }
    // at() throws if the bridge switch or the interface is absent, so a missing record fails the
    // test instead of being inserted empty.
    const Intfc& intfc(const std::string& name) { return switches.at(Hal::SW_QBRX).intfcs.at(name); }

    HalTest::Inventory inv;
    HalTest::LogLines log;
    std::map<Hal::SwitchName, Hal::Switch> switches;
    std::map<std::string, SwEdge> edges;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, Hal::QBRX> qbrxs;
    std::unique_ptr<Hal::SwSvcHlprs> hlp;
};

// Brings Bridge's members and maps straight into each TEST_F body.
class QbrxBridge : public ::testing::Test, public Bridge {};

TEST_F(QbrxBridge, EightCpusOverTwoBridgesTakeTwoEnginesFromEachGroup) {
    // Two packages of four processors each: with two bridges, the notice below expects four
    // engines on this bridge.
    cpus(8, 2);
    bridgeOn(5, 8);
    // Per the table test's fields: bridge index 0, bus 5, uplink "4.1" on SW_5692_1, 2 bridges and
    // 0 extra engines; 8 is passed as the last argument.
    helpers().addQBRXe2(0, 5, "4.1", Hal::SW_5692_1, 2, 0, 8);

    EXPECT_EQ((std::vector<std::string>{"Publishing QBRX interfaces on bus 5 XNLs:4 (extra:4)"}),
              log.with(Hal::LOG_LVL_NOTICE));
    ASSERT_EQ(1u, switches.count(Hal::SW_QBRX));
    const Hal::Switch& sw = switches.at(Hal::SW_QBRX);
    EXPECT_EQ(1, sw.modid);
    EXPECT_EQ(4u, sw.intfcs.size());
    struct Engine {
        const char* name;
        const char* peer;
        uint32_t slot;
        uint8_t index;
    } engines[] = {{"0.1", "0.2", 1, 0}, {"0.2", "0.3", 2, 1}, {"0.3", "0.4", 5, 4}, {"0.4", "0.4", 6, 5}};
    uint8_t devindex = 0;
    for (const Engine& e : engines) {
        SCOPED_TRACE(e.name);
        const Intfc& i = intfc(e.name);
        EXPECT_EQ(e.peer, i.peer);
        EXPECT_EQ(std::string("nic") + e.name, i.device);
        EXPECT_EQ(9198u, i.mtu);
        EXPECT_EQ(e.index, i.chipPort);
        EXPECT_TRUE(i.hidden == 1 && i.mediaType == 1 && i.speed == 4 && i.owner == 2 && i.role == 1 &&
                    i.internal == 1);
        const PciDevInfo& n = nics.at(std::string("nic") + e.name);
        EXPECT_EQ(1u, n.flags);
        // Device indexes count from 0 in the table's order.
        EXPECT_EQ(devindex++, n.devindex);
        EXPECT_EQ(e.index, n.modid);
        EXPECT_EQ(e.slot, n.slot);
        EXPECT_EQ(5u, n.bus);
        EXPECT_TRUE(n.devclass == 0x200 && n.owner == 2 && n.vendor == kVendor && n.devid == 7);
        EXPECT_EQ(0u, n.die);
        const SwEdge& edge = edges.at(e.name);
        EXPECT_TRUE(edge.type == SwSvc::EDGE_QBRX && edge.localSw == Hal::SW_QBRX && edge.remoteIf == "4.1" &&
                    edge.remoteSw == Hal::SW_5692_1 && edge.shadow == 0);
    }
    // The counter moved on by the four engines published.
    EXPECT_EQ(4u, helpers().xnlCounter);
    // One reverse edge, from the uplink to the first engine.
    const SwEdge& up = edges.at("4.1");
    EXPECT_TRUE(up.localSw == Hal::SW_5692_1 && up.remoteIf == "0.1" && up.remoteSw == Hal::SW_QBRX &&
                up.type == SwSvc::EDGE_QBRX && up.shadow == 0);
    // Four engine edges plus the single reverse edge from the uplink.
    EXPECT_EQ(5u, edges.size());

    const Hal::QBRX& q = qbrxs.at("qbrx_lbb0");
    EXPECT_EQ("qbrx_lbb0", q.name);
    EXPECT_EQ(5, q.bus);
    EXPECT_EQ(1, q.modid);
    EXPECT_EQ(5, q.xnlCount);
    EXPECT_EQ(6, q.devid);
    EXPECT_EQ(0xfe800000u, q.bar0);
    const PciDevInfo& lbb = nics.at("qbrx_lbb0");
    // The LBB record shares the switch's modid of 1 and keeps the bridge function's device ID of
    // 6.
    EXPECT_TRUE(lbb.flags == 1 && lbb.devindex == 0 && lbb.modid == 1 && lbb.slot == 0 && lbb.devid == 6);
    // Four engine NICs plus the LBB.
    EXPECT_EQ(5u, nics.size());
}

TEST_F(QbrxBridge, OverflowEnginesFollowWithTheirOwnNumbers) {
    cpus(8, 1);
    bridgeOn(5, 8);
    // Set on the same helpers object before addQBRXe2, so the call that follows sees it.
    helpers().xnlExtra = 12;
    helpers().addQBRXe2(0, 5, "4.1", Hal::SW_5692_1, 2, 4, -1);
    struct Engine {
        const char* name;
        uint8_t devindex, index;
        uint32_t slot;
    } overflow[] = {{"0.17", 16, 2, 3}, {"0.18", 17, 3, 4}, {"0.19", 18, 6, 7}, {"0.20", 19, 7, 8}};
    // With xnlExtra 12 and four regular engines, the overflow engines are expected to number on
    // from 12 + 4 = 16: devindex 16 to 19, names 0.17 to 0.20. They take the slots the regular
    // engines left, 3, 4, 7 and 8, and each one peers with itself.
    for (const Engine& e : overflow) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.name, intfc(e.name).peer);
        const PciDevInfo& n = nics.at(std::string("nic") + e.name);
        // Overflow NICs carry flags 2, where regular engines carry 1.
        EXPECT_EQ(2u, n.flags);
        EXPECT_EQ(e.devindex, n.devindex);
        EXPECT_EQ(e.index, n.modid);
        EXPECT_EQ(e.slot, n.slot);
    }
    // Four regular engines plus four overflow engines; the counter below counts both kinds.
    EXPECT_EQ(8u, switches.at(Hal::SW_QBRX).intfcs.size());
    EXPECT_EQ("0.2", intfc("0.1").peer);
    EXPECT_EQ(8u, helpers().xnlCounter);

    // The trunk leaves the overflow engines out.
    std::map<std::string, Hal::VTrunk> trunks;
    // The id is 24, with 7 and 9 as the extra parameters; the trunk is stored under the name
    // "default".
    helpers().addVTrunk(trunks, 24, 7, 9);
    const Hal::VTrunk& t = trunks.at("default");
    ASSERT_EQ(4u, t.members.size());
    EXPECT_EQ("0.4", t.members.back().name);
    // The vlan is expected to be 0xFFFF and the mode 0, while id, param2 and param3 come from the
    // call.
    EXPECT_TRUE(t.id == 24 && t.vlan == 0xFFFF && t.mode == 0 && t.param2 == 7 && t.param3 == 9);
}

TEST_F(QbrxBridge, ASecondBridgeContinuesTheCounterAndItsDie) {
    cpus(8, 2);
    bridgeOn(5, 8);
    bridgeOn(6, 8);
    // Twelve engines stand as already numbered by an earlier bridge.
    helpers().xnlCounter = 12;
    helpers().addQBRXe2(1, 6, "4.4", Hal::SW_5692_1, 2, 0, 8);
    // The uplink's reverse edge records the counter's starting value 12 as its shadow, and points
    // at the first new engine, 0.13 (12 + 1), on the second bridge switch.
    EXPECT_EQ(12, edges.at("4.4").shadow);
    EXPECT_EQ("0.13", edges.at("4.4").remoteIf);
    EXPECT_EQ(Hal::SW_QBRX_B, edges.at("4.4").remoteSw);
    // Bridge index 1 gives modid 2, one more than the index, as index 0 gave 1 above.
    EXPECT_EQ(2, switches.at(Hal::SW_QBRX_B).modid);
    // Bridge 1 of 2 on a two-package box lands on die 1.
    EXPECT_EQ(1u, nics.at("nic0.13").die);
    EXPECT_EQ(12, nics.at("qbrx_lbb1").devindex);
    EXPECT_EQ(2, nics.at("qbrx_lbb1").modid);
    // Four engines more: 12 + 4 = 16.
    EXPECT_EQ(16u, helpers().xnlCounter);
}

TEST(QbrxBridgeTable, ShortOrMissingBridgesAddWhatTheyHold) {
    // Worked counts: with 8 CPUs on one die, a bus holding 2 XNLs misses 8 - 2 = 6 of them. Adding
    // 6 extra wants 8 + 6 = 14, and 3 found leaves 11 missing. Bus -1 takes the bus of the first
    // engine found, bus 7 here.
    struct Case {
        const char* name;
        std::function<void(Bridge&)> box;
        int32_t bus;
        uint8_t bridges;
        uint8_t extra;
        size_t engines;  // interfaces on the bridge switch; 0: no switch
        Hal::LogLevel level;
        std::string line;
    } cases[] = {
        // A bus with fewer engines than the CPUs call for.
        {"2 of 8", [](Bridge& b) { b.bridgeOn(5, 2); }, 5, 1, 0, 2, Hal::LOG_LVL_WARNING,
         "QBRX on bus 5: 6 of 8 XNL engines missing"},
        {"3 of 8 with overflow", [](Bridge& b) { b.bridgeOn(5, 3); }, 5, 1, 6, 3, Hal::LOG_LVL_WARNING,
         "QBRX on bus 5: 11 of 14 XNL engines missing"},
        {"no bridges", [](Bridge& b) { b.bridgeOn(5, 8); }, 5, 0, 0, 0, Hal::LOG_LVL_WARNING,
         "QBRX bridge 0 refused: bridge count 0"},
        {"no engine on the bus", [](Bridge& b) { b.bridgeOn(6, 8); }, 5, 1, 0, 0, Hal::LOG_LVL_NOTICE,
         "No QBRXE2 XNL device found on bus 5"},
        {"no engine anywhere", [](Bridge& b) { b.bridgeOn(6, 0); }, -1, 1, 0, 0, Hal::LOG_LVL_NOTICE,
         "No QBRXE2 XNL device found on this box "},
        {"any bus: the first engine's", [](Bridge& b) { b.bridgeOn(7, 4); }, -1, 2, 0, 4, Hal::LOG_LVL_NOTICE,
         "Publishing QBRX interfaces on bus 7 XNLs:4 (extra:0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Bridge for each case, so the maps and the log start empty.
        Bridge b;
        b.cpus(8, 1);
        c.box(b);
        // Every case uses bridge index 0, uplink "4.1" and 8 as the last argument; only bus,
        // bridge count and extra vary.
        b.helpers().addQBRXe2(0, c.bus, "4.1", Hal::SW_5692_1, c.bridges, c.extra, 8);
        if (c.engines == 0) {
            // A refused or engineless bridge must leave all four maps untouched.
            EXPECT_TRUE(b.switches.empty() && b.nics.empty() && b.edges.empty() && b.qbrxs.empty());
        } else {
            EXPECT_EQ(c.engines, b.switches.at(Hal::SW_QBRX).intfcs.size());
        }
        // Log lines are stored with their newline.
        EXPECT_TRUE(b.log.has(c.level, c.line + "\n")) << c.line;
    }
}

TEST_F(QbrxBridge, PerDeviceEntryTakesTheBridgesBusByDeviceId) {
    Hal::Switch sw;
    sw.name = Hal::SW_QBRX;
    sw.modid = 3;
    QBRXInserter::QBRXInfo info;
    info.index = 2;
    info.bus = 9;
    info.xnlLimit = 4;
    info.xnlFound = 4;
    info.bridges = 1;
    info.dies = 1;
    info.uplinkIf = "3.1";
    info.uplinkSw = Hal::SW_5692_2;
    uint32_t counter = 0;
    // The inserter works over the local switch and counter and the fixture's edges and nics maps,
    // with a default uplink interface.
    QBRXInserter ins(sw, info, edges, Intfc(), nics, counter);
    auto fn = [](uint32_t bus, uint32_t slot, uint16_t devid) {
        PciDevInfo d;
        d.bus = bus;
        d.slot = slot;
        d.vendor = kVendor;
        d.devid = devid;
        d.rev = 2;
        return d;
    };
    // The bus-8 function is not on the bridge's bus. Three engines plus the LBB make the four NIC
    // records expected, and the slot-5 function becomes engine 0.3.
    for (const PciDevInfo& d : {fn(9, 0, 4), fn(9, 1, 5), fn(9, 2, 2), fn(9, 3, 3), fn(8, 4, 5), fn(9, 5, 7)}) {
        ins(d);
    }
    EXPECT_EQ(3u, counter);
    EXPECT_EQ(1800u, sw.intfcs.at("0.1").mtu);
    EXPECT_EQ(1800u, sw.intfcs.at("0.2").mtu);
    EXPECT_EQ(9198u, sw.intfcs.at("0.3").mtu);
    EXPECT_EQ(5u, nics.at("nic0.3").slot);
    const PciDevInfo& lbb = nics.at("qbrx_lbb2");
    // The LBB record takes its name and devindex from info.index 2 and its modid from the switch;
    // device ID 4 and rev 2 come from the slot-0 function.
    EXPECT_TRUE(lbb.flags == 1 && lbb.devindex == 2 && lbb.modid == 3 && lbb.devid == 4 && lbb.rev == 2 &&
                lbb.owner == 2 && lbb.devclass == 0x200);
    EXPECT_EQ(4u, nics.size());

    // Past the limit only an overflow engine is added, with its offset.
    QBRXInserter::CustomInfo ci;
    // This fourth engine reaches xnlLimit 4; the next plain call leaves the counter at 4.
    ins(fn(9, 6, 7));
    EXPECT_EQ(4u, counter);
    ins(fn(9, 7, 7));
    EXPECT_EQ(4u, counter);
    // Each has* field marks its value as given.
    ci.hasOverflow = 1;
    ci.overflow = true;
    ci.hasExtra = 1;
    ci.extra = 10;
    ci.hasBase = 1;
    ci.base = 40;
    ci.hasFlags = 1;
    ci.flags = 9;
    // Expected: the name number is base 40 + extra 10 = 50, devindex is extra 10 + counter 4 = 14,
    // and flags are taken from ci.
    ins.addXNL(fn(9, 7, 7), ci);
    const PciDevInfo& o = nics.at("nic0.50");
    EXPECT_EQ(9u, o.flags);
    EXPECT_EQ(14, o.devindex);
    EXPECT_EQ("0.50", sw.intfcs.at("0.50").peer);
}

// More bridges than dies: a share that would name a die past the last one
// ends on the last one (bridge 3 of 4 on two dies, bridges 2 and 3 of 4 on
// three).
TEST(QbrxDie, DependsOnTheBridgeNotTheEngine) {
    struct Case {
        uint32_t dies, bridges, index, die;
    } cases[] = {
        {1, 2, 1, 0}, {2, 1, 0, 0}, {2, 2, 0, 0}, {2, 2, 1, 1}, {4, 2, 1, 0},
        {4, 4, 3, 1}, {2, 4, 1, 1}, {2, 4, 2, 1}, {2, 4, 3, 1}, {2, 3, 0, 1},
        {2, 3, 2, 1}, {3, 4, 0, 1}, {3, 4, 1, 2}, {3, 4, 2, 2}, {3, 4, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dies) + " " + std::to_string(c.bridges) + " " + std::to_string(c.index));
        Hal::Switch sw;
        std::map<std::string, SwEdge> edges;
        std::map<std::string, PciDevInfo> nics;
        uint32_t counter = 0;
        QBRXInserter::QBRXInfo info;
        // Only index, bridges and dies are set; assignDie is expected to depend on nothing else.
        info.index = c.index;
        info.bridges = c.bridges;
        info.dies = c.dies;
        QBRXInserter ins(sw, info, edges, Intfc(), nics, counter);
        PciDevInfo rec;
        // Any value but the expected dies works here, so the check proves assignDie wrote the
        // field.
        rec.die = 77;
        ins.assignDie(rec);
        EXPECT_EQ(c.die, rec.die);
    }
}

TEST(SwSvcHlprs, BundlesAndTheTrunk) {
    std::map<std::string, Hal::IfBundle> bundles;
    // Members are split on runs of spaces and tabs, with leading and trailing blanks dropped.
    Hal::SwSvcHlprs::addIfBundle(bundles, "b0", " 0.1  0.2\t0.3 ", true, Hal::IfBundle::TYPE_1);
    // A second bundle under the same name leaves the first one's members, joined flag and type as
    // they were.
    Hal::SwSvcHlprs::addIfBundle(bundles, "b0", "0.4 0.5", false, Hal::IfBundle::TYPE_NONE);
    ASSERT_EQ(1u, bundles.size());
    EXPECT_EQ((std::vector<std::string>{"0.1", "0.2", "0.3"}), bundles["b0"].members);
    EXPECT_TRUE(bundles["b0"].joined);
    EXPECT_EQ(Hal::IfBundle::TYPE_1, bundles["b0"].type);

    std::map<Hal::SwitchName, Hal::Switch> switches;
    std::map<std::string, SwEdge> edges;
    std::map<std::string, PciDevInfo> nics;
    std::map<std::string, Hal::QBRX> qbrxs;
    for (const char* name : {"0.1", "0.2", "0.3"}) {
        // The three QBRX interfaces are PMX-owned, while mgmt belongs to the management switch;
        // the trunk is expected to hold only the three.
        switches[Hal::SW_QBRX].intfcs[name].owner = Intfc::OWNER_PMX;
    }
    switches[Hal::SW_MGMT].intfcs["mgmt"].owner = Intfc::OWNER_MGMT_SWITCH;
    // Built without an inventory source; only the maps are needed for the trunk.
    Hal::SwSvcHlprs h(switches, edges, nics, qbrxs);
    // Per trunk id, the expected master and flag values of members 0.1, 0.2 and 0.3, in that
    // order.
    struct Case {
        int id;
        std::vector<std::pair<int, int>> masterFlag;  // of 0.1, 0.2, 0.3
    } cases[] = {{24, {{1, 1}, {0, 1}, {0, 0}}}, {12, {{1, 1}, {0, 0}, {0, 0}}}, {16, {{1, 1}, {0, 1}, {0, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::map<std::string, Hal::VTrunk> trunks;
        h.addVTrunk(trunks, c.id, 0, 0);
        const Hal::VTrunk& t = trunks.at("default");
        ASSERT_EQ(3u, t.members.size());
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ("0." + std::to_string(i + 1), t.members[i].name);
            EXPECT_EQ(c.masterFlag[i].first, t.members[i].master);
            EXPECT_EQ(c.masterFlag[i].second, t.members[i].flag);
        }
        // A trunk already there stays.
        h.addVTrunk(trunks, 99, 0, 0);
        EXPECT_EQ(c.id, trunks.at("default").id);
    }
}

}  // namespace
