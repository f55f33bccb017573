/*
 * Drives Ostravin switch models on a simulated LopKit board and checks what they publish:
 * interface names, chip ports, edge targets, bundles, PCI and trunk records, log lines and golden
 * dumps. K385SwSvc and K665SwSvc are built whole, while HalTest::OpenOstravin runs single base
 * steps through a callback whose stream output becomes o.notes. Log lines are split by their
 * source, so the base's own messages can be told apart from those of the bridge helper.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BridgeView.h"
#include "GoldenFile.h"
#include "LopBoardKit.h"
#include "LopBoardModels.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "svc/sw/ostravin/K385SwSvc.h"
#include "svc/sw/ostravin/K665SwSvc.h"

namespace {

using BoardKit::Outcome;

// The source tag of the base's log lines; ostravinLines keeps only lines with this tag, and the
// activation test collects every notice without it as the helper's.
char const kOstravinSite[] = "sw/OstravinSwSvc";

// The lines the base itself logged at `level`, in order.
std::vector<std::string> ostravinLines(Outcome const& o, Hal::LogLevel level) {
    std::vector<std::string> out;
    for (BoardKit::Logged const& l : o.log) {
        // Matching on both level and source keeps the helper's notices at the same level out of
        // the list.
        if (l.level == level && l.source == kOstravinSite) {
            out.push_back(l.text);
        }
    }
    return out;
}

// The interface names of switch `sw`, in map order; empty without it.
std::vector<std::string> ostravinIntfcNames(Hal::SwSvc const& m, Hal::SwitchName sw) {
    std::vector<std::string> out;
    // find rather than at, so a model without switch `sw` yields an empty list instead of
    // throwing.
    auto const s = m.swmap().find(sw);
    if (s != m.swmap().end()) {
        for (auto const& i : s->second.intfcs) {
            out.push_back(i.first);
        }
    }
    return out;
}

// Both lookups use at(), so a missing SW_56843 switch or port throws, and gtest reports that as a
// failure instead of reading a zero.
uint16_t ostravinChipPort(Hal::SwSvc const& m, char const* name) {
    return m.swmap().at(Hal::SW_56843).intfcs.at(name).chipPort;
}

// Two bridges of eight engines and 8 CPUs: each bridge publishes four
// ordinary engines (the first's 0.1 to 0.4, the second's 0.5 to 0.8) and
// four overflow engines numbered four past its count; the further HiGig
// ports lead to each bridge's first engine.
TEST(K385Model, TwoBridgesShareTheCpus) {
    Outcome const o = LopKit::run<Hal::K385SwSvc>(HalTest::k385Board());
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;

    // Names come in string order, so "0.10" to "0.12" sort before "0.2"; the first bridge holds
    // ordinary 0.1 to 0.4 and overflow 0.9 to 0.12, which is 8 plus 1 to 4.
    EXPECT_EQ((std::vector<std::string>{"0.1", "0.10", "0.11", "0.12", "0.2", "0.3", "0.4", "0.9"}),
              ostravinIntfcNames(m, Hal::SW_QBRX));
    EXPECT_EQ((std::vector<std::string>{"0.13", "0.14", "0.15", "0.16", "0.5", "0.6", "0.7", "0.8"}),
              ostravinIntfcNames(m, Hal::SW_QBRX_B));
    // The HiGig ports 4.2 and 4.3 lead to the first bridge's engine 0.1 and 4.5 and 4.6 to the
    // second's; 4.4 alone targets the second bridge's first ordinary engine 0.5.
    for (char const* port : {"4.2", "4.3"}) {
        EXPECT_EQ("0.1@26", HalTest::edgeTarget(m, port)) << port;
    }
    for (char const* port : {"4.5", "4.6"}) {
        EXPECT_EQ("0.1@27", HalTest::edgeTarget(m, port)) << port;
    }
    EXPECT_EQ("0.5@27/4", HalTest::edgeTarget(m, "4.4"));

    EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to 2"}, ostravinLines(o, Hal::LOG_LVL_INFO));
    EXPECT_EQ(std::vector<std::string>{"Activate first QBRX on bus 5 second QBRX on bus 9"},
              ostravinLines(o, Hal::LOG_LVL_NOTICE));
    // o.lines is not filtered by source, so no warning from any part of the build is allowed.
    EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_WARNING));
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "k385_two_bridges.txt"), o.dump));
}

// With one bridge of two the data plane is reported inoperable and no
// bridge record is made, not even for the bridge found; the rest stays.
TEST(K385Model, OneBridgeOfTwoPublishesNoBridge) {
    LopKit::Board b;
    // Only one enhanced bridge, on bus 5 with 8 engines, where the K385 expects two.
    HalTest::addEnhancedBridge(b, 5, 8);
    Outcome const o = LopKit::run<Hal::K385SwSvc>(b);
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;

    EXPECT_EQ(std::vector<std::string>{"Dataplane INOPERABLE - only 1 of 2 QBRXes found on this platform."},
              ostravinLines(o, Hal::LOG_LVL_EMERG));
    EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX));
    EXPECT_EQ(0u, m.swmap().count(Hal::SW_QBRX_B));
    EXPECT_TRUE(m.qbrxmap().empty());
    EXPECT_EQ(0u, m.pci().count("qbrx_lbb0"));
    // Thirty-six is exactly the count the edges step makes on its own in StepsOnTheirOwn, so no
    // bridge edge was added.
    EXPECT_EQ(36u, m.swedges().size()) << "the unconnected ports' edges alone";
    EXPECT_EQ(37u, m.swmap().at(Hal::SW_56843).intfcs.size());

    // The ports of unit 2 share the chip port of the first unit-1 port they
    // overlay; the last two bundles are joined.
    EXPECT_EQ(8, ostravinChipPort(m, "1.1"));
    // Bundle 2.k covers 1.(4k-3) to 1.(4k) and takes its first member's chip port; for example 2.6
    // covers 1.21 to 1.24 and so shares 1.21's port 28.
    EXPECT_EQ(8, ostravinChipPort(m, "2.1"));
    EXPECT_EQ(28, ostravinChipPort(m, "1.21"));
    EXPECT_EQ(28, ostravinChipPort(m, "2.6"));
    EXPECT_EQ(31, ostravinChipPort(m, "1.24"));
    // Each of the six bundles must have four TYPE_1 members, and only 2.5 and 2.6 are joined.
    ASSERT_EQ(6u, m.ifbundlemap().size());
    for (auto const& bundle : m.ifbundlemap()) {
        bool const joined = bundle.first == "2.5" || bundle.first == "2.6";
        EXPECT_EQ(joined, bundle.second.joined) << bundle.first;
        EXPECT_EQ(4u, bundle.second.members.size()) << bundle.first;
        EXPECT_EQ(Hal::IfBundle::TYPE_1, bundle.second.type) << bundle.first;
    }
    EXPECT_EQ((std::vector<std::string>{"1.17", "1.18", "1.19", "1.20"}), m.ifbundlemap().at("2.5").members);
}

TEST(K665Model, OneBridgeOnThreeHiGigPorts) {
    Outcome const o = LopKit::run<Hal::K665SwSvc>(HalTest::k665Board());
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;

    EXPECT_EQ(22u, m.swmap().at(Hal::SW_56843).intfcs.size());
    // Unlike the K385, unit 2 does not overlay unit 1 here: 2.1 takes port 21 right after 1.16's
    // 20, and no bundle is recorded.
    EXPECT_EQ(4, ostravinChipPort(m, "4.2"));
    EXPECT_EQ(3, ostravinChipPort(m, "4.3"));
    EXPECT_EQ(20, ostravinChipPort(m, "1.16"));
    EXPECT_EQ(21, ostravinChipPort(m, "2.1"));
    EXPECT_TRUE(m.ifbundlemap().empty());
    // Every chip interface names 4.1 as its peer.
    for (auto const& i : m.swmap().at(Hal::SW_56843).intfcs) {
        EXPECT_EQ("4.1", i.second.peer) << i.first;
    }

    Hal::VTrunk const& trunk = m.vtrunkmap().at("default");
    EXPECT_EQ(12, trunk.id);
    EXPECT_EQ(0, trunk.param2);
    EXPECT_EQ(4096, trunk.param3);
    EXPECT_EQ(23u, m.pci().at("56843").bus);
    Hal::PciDevInfo const& cpu = m.pci().at("nicmgmt_cpu");
    EXPECT_EQ(24u, cpu.bus);
    EXPECT_EQ(0x16B0, cpu.devid);
    EXPECT_EQ(16, cpu.rev);

    // State 1 publishes the single bridge on bus 7, and both its HiGig ports 4.2 and 4.3 lead to
    // its engine 0.1.
    EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to 1"}, ostravinLines(o, Hal::LOG_LVL_INFO));
    EXPECT_EQ(std::vector<std::string>{"Activate one QBRXe on bus 7"}, ostravinLines(o, Hal::LOG_LVL_NOTICE));
    EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_WARNING));
    EXPECT_EQ("0.1@26", HalTest::edgeTarget(m, "4.2"));
    EXPECT_EQ("0.1@26", HalTest::edgeTarget(m, "4.3"));
    EXPECT_TRUE(HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "k665.txt"), o.dump));
}

// How many bridges the base activates: at most the caller's count, lowered
// (never raised) by a number in "/QBRX"; a file without one says nothing.
// The CPUs are shared among the bridges activated.
TEST(OstravinBase, ActivationFileLowersTheBridgeCount) {
    // count is what activateQBRX is given, bridgesFound how many enhanced bridges the board
    // carries, and state the activation state the base should log.
    struct Case {
        char const* name;
        std::optional<std::string> qbrx;
        int count;
        unsigned bridgesFound;
        unsigned state;
        char const* notice;               // the base's last notice
        std::vector<std::string> helper;  // the bridge helper's notices
        // For example, "3 of 1" asks for one bridge while the file says 3, so the state stays 1;
        // "abc" holds no number and acts like "absent"; "3 asked" logs state 3 but publishes
        // nothing.
        char const* numbering;            // what the step leaves in the helper
    } const cases[] = {
        // clang-format off
        {"absent", std::nullopt, 2, 2, 2, "Activate first QBRX on bus 5 second QBRX on bus 9",
         {"Publishing QBRX interfaces on bus 5 XNLs:4 (extra:4)",
          "Publishing QBRX interfaces on bus 9 XNLs:4 (extra:4)"},
         "counter=12 extra=4"},
        {"1 of 2", std::string("1\n"), 2, 2, 1, "Activate one QBRXe on bus 5",
         {"Publishing QBRX interfaces on bus 5 XNLs:8 (extra:0)"}, "counter=8 extra=0"},
        {"3 of 1", std::string("3"), 1, 2, 1, "Activate one QBRXe on bus 5",
         {"Publishing QBRX interfaces on bus 5 XNLs:8 (extra:0)"}, "counter=8 extra=0"},
        {"0", std::string("0"), 2, 2, 0, "Not publishing any QBRXs", {}, "counter=0 extra=0"},
        {"abc", std::string("abc"), 2, 2, 2, "Activate first QBRX on bus 5 second QBRX on bus 9",
         {"Publishing QBRX interfaces on bus 5 XNLs:4 (extra:4)",
          "Publishing QBRX interfaces on bus 9 XNLs:4 (extra:4)"},
         "counter=12 extra=4"},
        {"3 asked", std::nullopt, 3, 3, 3, "3 QBRXs is not supported, skip publishing any QBRXs", {},
         "counter=0 extra=0"},
        // clang-format on
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LopKit::Board b;
        // One bus per possible bridge; bridgesFound never exceeds the three entries.
        unsigned const buses[] = {5, 9, 11};
        for (unsigned i = 0; i < c.bridgesFound; ++i) {
            HalTest::addEnhancedBridge(b, static_cast<uint8_t>(buses[i]), 8);
        }
        // The contents of "/QBRX"; nullopt means the board has no such file.
        b.qbrx = c.qbrx;
        int const count = c.count;
        Outcome const o =
            LopKit::run<HalTest::OpenOstravin>(b, [count](HalTest::OpenOstravin& m, std::ostream& os) {
                m.activateQBRX(count);
                os << "counter=" << m.xnlCounter() << " extra=" << m.xnlExtra();
            });
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        EXPECT_EQ(std::vector<std::string>{"Set QBRX activate state to " + std::to_string(c.state)},
                  ostravinLines(o, Hal::LOG_LVL_INFO));
        EXPECT_EQ(std::vector<std::string>{c.notice}, ostravinLines(o, Hal::LOG_LVL_NOTICE));
        std::vector<std::string> helper;
        for (BoardKit::Logged const& l : o.log) {
            // Any notice not tagged with the base's source is taken as the bridge helper's.
            if (l.level == Hal::LOG_LVL_NOTICE && l.source != kOstravinSite) {
                helper.push_back(l.text);
            }
        }
        EXPECT_EQ(c.helper, helper);
        EXPECT_EQ(c.numbering, o.notes);

        // States 1 and 2 publish the first bridge and only state 2 the second; state 0 and state 3
        // publish none, so in "3 asked" both switches and both edge targets are absent.
        bool const one = c.state == 1 || c.state == 2;
        bool const two = c.state == 2;
        EXPECT_EQ(one, o.model->swmap().count(Hal::SW_QBRX) == 1);
        EXPECT_EQ(two, o.model->swmap().count(Hal::SW_QBRX_B) == 1);
        EXPECT_EQ(one ? "0.1@26" : "none", HalTest::edgeTarget(*o.model, "4.3"));
        EXPECT_EQ(two ? "0.1@27" : "none", HalTest::edgeTarget(*o.model, "4.6"));
        // No case may report the data plane inoperable, not even "0" or "3 asked".
        EXPECT_EQ(std::vector<std::string>{}, o.lines(Hal::LOG_LVL_EMERG));
    }
}

// The steps on their own: a second switch-chip record replaces the first,
// the NICs behind the management switch carry no location or ids, and the
// unconnected ports' edges name no peer and create no switch.
TEST(OstravinBase, StepsOnTheirOwn) {
    Outcome const o =
        LopKit::run<HalTest::OpenOstravin>(LopKit::Board(), [](HalTest::OpenOstravin& m, std::ostream&) {
            m.addPci(0x1111, {3, 4, 5}, 1);
            // The second addPci stores under the same "56843" key as the first, so its devid
            // 0xB843, bus 23 and revision 2 are what remain.
            m.addPci(0xB843, {23, 0, 0}, 2);
            m.addMgmt(0x16B0, {24, 0, 0}, 16);
            m.addEdges();
        });
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;

    Hal::PciDevInfo const& chip = m.pci().at("56843");
    EXPECT_EQ(0xB843, chip.devid);
    EXPECT_EQ(23u, chip.bus);
    EXPECT_EQ(0u, chip.slot);
    EXPECT_EQ(0u, chip.func);
    EXPECT_EQ(2, chip.rev);
    EXPECT_EQ(3, chip.owner);
    for (char const* name : {"nicmgmt", "nicmgmt_int", "nicmgmt_dps", "nicmgmt_lop"}) {
        Hal::PciDevInfo const& n = m.pci().at(name);
        // The management NICs keep only owner 1 and class 0x0200; location, vendor and device id
        // stay zero.
        EXPECT_TRUE(n.bus == 0 && n.slot == 0 && n.func == 0 && n.vendor == 0 && n.devid == 0 &&
                    n.owner == 1 && n.devclass == 0x0200)
            << name;
    }
    EXPECT_EQ(6u, m.pci().size());

    // The management switch's interfaces in key order, ending with "mgmt".
    EXPECT_EQ((std::vector<std::string>{"7.0", "8.0", "8.1", "8.2", "mgmt"}),
              ostravinIntfcNames(m, Hal::SW_MGMT));
    EXPECT_EQ(1u, m.swmap().size()) << "the edges' step adds no switch";
    ASSERT_EQ(36u, m.swedges().size());
    // Unconnected edges are plain, name no remote interface and point back at their own switch.
    for (auto const& e : m.swedges()) {
        EXPECT_EQ(Hal::SwSvc::EDGE_PLAIN, e.second.type) << e.first;
        EXPECT_EQ("", e.second.remoteIf) << e.first;
        EXPECT_EQ(e.second.localSw, e.second.remoteSw) << e.first;
    }
    EXPECT_EQ(Hal::SW_56843, m.swedges().at("1.24").localSw) << "also on a chip without that port";
    EXPECT_EQ(Hal::SW_MGMT, m.swedges().at("mgmt").localSw);
}

}  // namespace
