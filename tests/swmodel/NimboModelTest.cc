// The virtual guest's switch model: the standard guest and its variants, each
// built over the simulated host in a child of its own (NimboModelKit.h). The
// standard guest's whole dump is the walker's golden file "nimbo.txt".
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "BoardKit.h"
#include "NimboModelKit.h"
#include "guest/NimboSwSvc.h"
#include "svc/sw/SwSvc.h"

namespace nimbomodel {

// What the variants differ in, on one line:
//   sw1:<interfaces> nicmgmt:<slot or -> | sw26 modid=<m>: <name>><peer>@<chipPort> ... (or "no sw26")
//   | nics: <name>/<devindex>/<bridge port> ... | edges: <key>><remote> ... | trunks: <name>[<member>(*
//   master) ...]
std::string guestSummary(Hal::SwSvc const& m) {
    // Builds the line in the order of the format above, reading only the model's public maps;
    // std::map iteration puts every list in name order.
    std::ostringstream os;
    auto const& sws = m.swmap();
    os << "sw1:";
    if (sws.count(Hal::SW_MGMT) != 0) {
        // Interface names are written back to back with no separator; with no management switch
        // this part is just "sw1:".
        for (auto const& i : sws.at(Hal::SW_MGMT).intfcs) {
            os << i.first;
        }
    }
    auto const mgmt = m.pci().find("nicmgmt");
    // The management NIC's slot prints in decimal, or "-" when the model has no "nicmgmt" record.
    os << " nicmgmt:" << (mgmt == m.pci().end() ? std::string("-") : std::to_string(mgmt->second.slot));
    auto const bridge = sws.find(Hal::SW_QBRX);
    if (bridge == sws.end()) {
        os << " | no sw26";
    } else {
        os << " | sw26 modid=" << bridge->second.modid << ":";
        // Each bridge interface prints as name>peer@chipPort; for example, "0.5>0.6@0".
        for (auto const& i : bridge->second.intfcs) {
            os << " " << i.first << ">" << i.second.peer << "@" << i.second.chipPort;
        }
    }
    os << " | nics:";
    for (auto const& p : m.pci()) {
        // The management NIC is left out here, since the first part already reports it.
        if (p.first != "nicmgmt") {
            // The third field is the record's modid, shown as the bridge port; the casts make both
            // narrow fields print as numbers.
            os << " " << p.first << "/" << unsigned(p.second.devindex) << "/" << unsigned(p.second.modid);
        }
    }
    os << " | edges:";
    for (auto const& e : m.swedges()) {
        os << " " << e.first << ">" << e.second.remoteIf;
    }
    os << " | trunks:";
    for (auto const& t : m.vtrunkmap()) {
        os << " " << t.first << "[";
        // The separator starts empty so that a trunk reads "g1[0.5* 0.6 0.7 0.8]" with no leading
        // space; a nonzero master flag adds "*".
        char const* sep = "";
        for (Hal::VTrunkMbr const& mb : t.second.members) {
            os << sep << mb.name << (mb.master != 0 ? "*" : "");
            sep = " ";
        }
        os << "]";
    }
    return os.str();
}

NimboKit::Guest withCfg(std::string const& prepend, NimboKit::Guest g = NimboKit::standardGuest()) {
    // The added lines come before the standard configuration's own text.
    g.cfg = prepend + g.cfg;
    return g;
}

NimboKit::Guest withoutKey(std::string const& key) {
    NimboKit::Guest g = NimboKit::standardGuest();
    g.cfg = NimboKit::dropKey(g.cfg, key);
    return g;
}

// The standard guest's PCI functions but for its bridge, which `bridge`
// lists instead.
NimboKit::Guest withFunctions(std::vector<HalTest::PciFn> const& bridge) {
    // Keeps only the standard guest's first function, which ManagementNicTable shows is its
    // management NIC, then appends the given bridge functions.
    NimboKit::Guest g = NimboKit::standardGuest();
    g.pci = {g.pci.front()};
    g.pci.insert(g.pci.end(), bridge.begin(), bridge.end());
    return g;
}

HalTest::PciFn guestFn(uint8_t bus, uint8_t slot, uint8_t func, uint16_t devid) {
    // A bridge function of class 0x0b40 and revision 1 from the bridge vendor; devid sets the
    // engine kind, as kVlbbDevid does in the rows below.
    return {bus, slot, func, NimboKit::kBridgeVendor, devid, 0x0b40, 1};
}

// How an engine's record reads in the error for a missing entry.
std::string missingEntry(unsigned func) {
    // The engine's record as printed in the error, in hex: bus 5, slot 1, devid 5, revision 1,
    // with only the function number varying.
    return "NIMBO config missing for XNL : devclass(b40):bus(5):slot(1):func(" + std::to_string(func) +
           "):vendor(b7b7):devid(5):rev(1):devindex(0)owner(0)flags(0)bandwidth_factor(1)";
}

const char kPublish4[] = "Publishing QBRXe interfaces  (xnls:4)";
const char kFound4[] = "Found qbrx config from hypervisor:  num xnls:4 qbrx modid:7";
// Four engines, 0.5 to 0.8, at chip ports 0 to 3, each peering the next and the last peering
// itself; each devindex and bridge port matches its position, and every edge's remote interface is
// 0.5.
const char kStandardBridge[] =
    "sw1:mgmt nicmgmt:3 | sw26 modid=7: 0.5>0.6@0 0.6>0.7@1 0.7>0.8@2 0.8>0.8@3"
    " | nics: nic0.5/0/0 nic0.6/1/1 nic0.7/2/2 nic0.8/3/3 | edges: 0.5>0.5 0.6>0.5 0.7>0.5 0.8>0.5";
// What a guest without a published bridge is expected to show: the management part only.
const char kNoBridge[] = "sw1:mgmt nicmgmt:3 | no sw26 | nics: | edges: | trunks:";

// One variant, the log lines it must produce at each level in order, and its summary.
struct GuestRow {
    char const* name;
    NimboKit::Guest guest;
    std::vector<std::string> notices;
    std::vector<std::string> warnings;
    std::vector<std::string> errors;
    std::string summary;
};

TEST(NimboModel, GuestVariantsTable) {
    // With base_pmx_pu=6, the expected indices are the standard ones less two, wrapped to eight
    // bits: 0 - 2 gives 254 and 1 - 2 gives 255, while the warnings name basepu 6 where the
    // standard guest has 4. With three engines and two entries, only the first two engines get
    // interfaces, and the third engine's record appears in the error.
    std::vector<GuestRow> const rows = {
        {"standard guest",
         NimboKit::standardGuest(),
         {kPublish4, kFound4},
         {},
         {},
         std::string(kStandardBridge) + " | trunks: g1[0.5* 0.6 0.7 0.8]"},
        {"the master on entry 1",
         withCfg("qbrx0_xnl0_master=false\nqbrx0_xnl1_master=true\n"),
         {kPublish4, kFound4},
         {"NIMBO config error: pmx0 is not master",
          "NIMBO config error: master interface is not lowest  ifnum:6 basepu:4"},
         {},
         std::string(kStandardBridge) + " | trunks: g1[0.5 0.6* 0.7 0.8]"},
        {"base unit above the first engines",
         withCfg("base_pmx_pu=6\n"),
         {kPublish4, kFound4},
         {"NIMBO config error: basepu 6 exceeds 5",
          "NIMBO config error: master interface is not lowest  ifnum:5 basepu:6",
          "NIMBO config error: pmx0 is not master"},
         {},
         "sw1:mgmt nicmgmt:3 | sw26 modid=7: 0.5>0.6@0 0.6>0.7@1 0.7>0.8@2 0.8>0.8@3"
         " | nics: nic0.5/254/0 nic0.6/255/1 nic0.7/0/2 nic0.8/1/3 | edges: 0.5>0.5 0.6>0.5 0.7>0.5 0.8>0.5"
         " | trunks: g1[0.5* 0.6 0.7 0.8]"},
        // The pass ends at the engine without an entry: no trunk.
        {"three engines, two entries",
         withCfg("qbrx0_xnl_count=2\n",
                 withFunctions({guestFn(5, 0, 0, NimboKit::kVlbbDevid), guestFn(5, 1, 0, 5),
                                guestFn(5, 1, 1, 5), guestFn(5, 1, 2, 5)})),
         {"Publishing QBRXe interfaces  (xnls:3)",
          "Found qbrx config from hypervisor:  num xnls:2 qbrx modid:7"},
         {},
         {missingEntry(2)},
         "sw1:mgmt nicmgmt:3 | sw26 modid=7: 0.5>0.6@0 0.6>0.7@1 | nics: nic0.5/0/0 nic0.6/1/1"
         " | edges: 0.5>0.5 0.6>0.5 | trunks:"},
        // No facing port: the first engine already has no entry.
        {"no engine entries",
         withCfg("qbrx0_xnl_count=0\n"),
         {kPublish4, "Found qbrx config from hypervisor:  num xnls:0 qbrx modid:7"},
         {},
         {missingEntry(0)},
         "sw1:mgmt nicmgmt:3 | sw26 modid=7: | nics: | edges: | trunks:"},
        // The first kind sets the limit (one engine) and alone makes the
        // trunk; the later kind still consumes entries 1 and 2.
        {"one QBRX and two QBRXe engines",
         withCfg("qbrx0_xnl_count=3\n",
                 withFunctions({guestFn(5, 0, 0, NimboKit::kVlbbDevid), guestFn(5, 1, 0, 2),
                                guestFn(5, 1, 1, 5), guestFn(5, 1, 2, 5)})),
         {"Publishing QBRX interfaces  (xnls:1)",
          "Found qbrx config from hypervisor:  num xnls:3 qbrx modid:7"},
         {},
         {},
         "sw1:mgmt nicmgmt:3 | sw26 modid=7: 0.5>0.5@0 | nics: nic0.5/0/0 | edges: 0.5>0.5 | trunks: "
         "g1[0.5*]"},
        {"an engine on another bus",
         withFunctions({guestFn(5, 0, 0, NimboKit::kVlbbDevid), guestFn(5, 1, 0, 5), guestFn(5, 1, 1, 5),
                        guestFn(5, 1, 2, 5), guestFn(6, 1, 0, 5)}),
         {kPublish4, kFound4},
         {},
         {},
         "sw1:mgmt nicmgmt:3 | sw26 modid=7: 0.5>0.6@0 0.6>0.7@1 0.7>0.8@2"
         " | nics: nic0.5/0/0 nic0.6/1/1 nic0.7/2/2 | edges: 0.5>0.5 0.6>0.5 0.7>0.5 | trunks: g1[0.5* 0.6 "
         "0.7 0.8]"},
        {"engines without the VLBB",
         withFunctions({guestFn(5, 1, 0, 5), guestFn(5, 1, 1, 5), guestFn(5, 1, 2, 5), guestFn(5, 1, 3, 5)}),
         {"No QBRX XNL devices found. Dataplane inoperable."},
         {},
         {},
         kNoBridge},
        {"no bridge module id",
         withoutKey("qbrx0_modid"),
         {kPublish4,
          "No QBRX config found from hypervisor  (SKIPPING QBRX PUBLISHING) : Nimbo Config: key not found "
          "[qbrx0_modid]"},
         {},
         {},
         kNoBridge},
        {"no guest name",
         withoutKey("vm_name"),
         {kPublish4,
          "No QBRX config found from hypervisor  (SKIPPING QBRX PUBLISHING) : Nimbo Config: key not found "
          "[vm_name]"},
         {},
         {},
         kNoBridge},
    };
    for (GuestRow const& row : rows) {
        // Every row builds a fresh guest, so no configuration carries over between rows.
        BoardKit::Outcome const o = NimboKit::run<Hal::NimboSwSvc>(row.guest);
        BOARD_RAN(o);
        // A model whose construction failed reports built as false with its error text, printed
        // here with the row name.
        ASSERT_TRUE(o.built) << row.name << ": " << o.error;
        // Whole ordered lists are compared, so an extra, missing or reordered message at any level
        // fails the row.
        EXPECT_EQ(row.notices, o.lines(Hal::LOG_LVL_NOTICE)) << row.name;
        EXPECT_EQ(row.warnings, o.lines(Hal::LOG_LVL_WARNING)) << row.name;
        EXPECT_EQ(row.errors, o.lines(Hal::LOG_LVL_ERR)) << row.name;
        EXPECT_EQ(row.summary, guestSummary(*o.model)) << row.name;
    }
}

// The management NIC is the first of vendor 0x1022 in the inventory's
// order; without one, switch 1 still has "mgmt".
TEST(NimboModel, ManagementNicTable) {
    struct {
        char const* name;
        std::vector<HalTest::PciFn> nics;
        std::string mgmt;  // the summary's first part
        uint16_t devid;    // the management NIC's, 0 for none
        std::vector<std::string> examined;
    } const rows[] = {
        {"an Intel NIC, then AMD at 0:3 and 0:7",
         {{0, 7, 0, NimboKit::kAmdVendor, 0x2001, 0x0200, 1},
          {0, 1, 0, 0x8086, 0x100E, 0x0200, 1},
          {0, 3, 0, NimboKit::kAmdVendor, 0x2000, 0x0200, 1}},
         "sw1:mgmt nicmgmt:3",
         0x2000,
         {"Examining NIC on bus(0)/slot(1)", "Examining NIC on bus(0)/slot(3)"}},
        {"no AMD NIC",
         {{0, 1, 0, 0x8086, 0x100E, 0x0200, 1}},
         "sw1:mgmt nicmgmt:-",
         0,
         {"Examining NIC on bus(0)/slot(1)"}},
    };
    for (auto const& row : rows) {
        NimboKit::Guest g = NimboKit::standardGuest();
        // Dropping the standard guest's first function removes its management NIC, so only the
        // row's NICs can supply one.
        g.pci.erase(g.pci.begin());
        g.pci.insert(g.pci.end(), row.nics.begin(), row.nics.end());
        BoardKit::Outcome const o = NimboKit::run<Hal::NimboSwSvc>(g);
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << row.name << ": " << o.error;
        std::string const summary = guestSummary(*o.model);
        EXPECT_EQ(row.mgmt, summary.substr(0, summary.find(" |"))) << row.name;
        std::vector<std::string> examined;
        // Collects the "Examining NIC" lines in order. In the first row, the AMD NIC at 0:7 is
        // listed first yet never examined: the scan goes by inventory order, 0:1 then 0:3, and
        // stops at 0:3, whose devid 0x2000 is expected.
        for (BoardKit::Logged const& l : o.log) {
            // rfind from position 0 can match only at the start, so this is a prefix test.
            if (l.text.rfind("Examining NIC", 0) == 0) {
                examined.push_back(l.text);
            }
        }
        EXPECT_EQ(row.examined, examined) << row.name;
        // A devid of 0 marks a row with no management NIC, where there is no record to look up.
        if (row.devid != 0) {
            Hal::PciDevInfo const& nic = o.model->pci().at("nicmgmt");
            EXPECT_EQ(row.devid, nic.devid) << row.name;
            EXPECT_EQ(0, nic.rev) << row.name;
            EXPECT_EQ(1, nic.owner) << row.name;
        }
    }
}

// Only the reads of the bridge and trunk keys are caught; the base unit's
// missing key leaves the constructor.
TEST(NimboModel, MissingBaseUnitFailsTheModel) {
    BoardKit::Outcome const o = NimboKit::run<Hal::NimboSwSvc>(withoutKey("base_pmx_pu"));
    BOARD_RAN(o);
    // The missing key is expected to fail construction itself, with the configuration's message as
    // the error.
    EXPECT_FALSE(o.built);
    EXPECT_EQ("Nimbo Config: key not found [base_pmx_pu]", o.error);
}

// The switch interface's VLAN query reaches the host's segment each time.
TEST(NimboModel, VlanQueryGoesToTheHost) {
    NimboKit::Guest g = NimboKit::standardGuest();
    // Two VLAN records on the host, tagged 10 and 20.
    g.vlans = HalTest::nimboVlanRecord("red", 10) + HalTest::nimboVlanRecord("blue", 20);
    BoardKit::Outcome const o =
        NimboKit::run<Hal::NimboSwSvc>(g, [](Hal::NimboSwSvc& sw, std::ostream& notes) {
            Hal::SwSvc::NimboVlanInfos infos;
            // Two unforced queries, then a forced one; the statuses expected are 1, 2 and 1.
            for (bool force : {false, false, true}) {
                sw.vlanInfos(infos, force);
                notes << infos.status << " ";
            }
            // The version prints in hex, and the VLANs print in name order, so "blue" comes before
            // "red".
            notes << std::hex << infos.version << std::dec;
            for (auto const& v : infos.vlans) {
                notes << " " << v.first << "=" << v.second.tag;
            }
        });
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    EXPECT_EQ("1 2 1 b701 blue=20 red=10", o.notes);
}

}  // namespace nimbomodel
