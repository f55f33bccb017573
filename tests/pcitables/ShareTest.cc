/*
 * Tests how PciSvcHlpr publishes shared PCI devices. Each test lays out a simulated Inventory,
 * provisions instance, CPU and die counts, and builds a Hal::PciDev from it for the helper to
 * read. It then calls one add method into a Table and compares every entry's name, address,
 * devindex, flags and die with the expected values. The level and text of the captured log lines
 * are checked as well. Bandwidth splitting and ancestor grouping work on PciDevNode lists and are
 * tested without any publishing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Families.h"
#include "Inventory.h"
#include "LogLines.h"
#include "svc/pci/PciSvcHlprs.h"

namespace {

using Hal::PciDevInfo;
using Hal::PciDevNode;
using Hal::PciSvcHlpr;
using HalTest::Inventory;
using HalTest::LogLines;
using namespace PciTables;

typedef PciSvcHlpr::Table Table;

// The fields shares differ in, one entry per line, in table order.
struct Share {
    std::string name;
    uint32_t bus, slot, func;
    unsigned devindex;
    uint32_t flags;
    uint32_t die;
    // Compares every field, so one EXPECT_EQ on two vectors of Share checks all of them at once.
    bool operator==(Share const& o) const {
        return name == o.name && bus == o.bus && slot == o.slot && func == o.func && devindex == o.devindex &&
               flags == o.flags && die == o.die;
    }
};

// gtest prints mismatching entries with this. flags is printed in hex, and std::dec is restored
// afterwards so that die prints in decimal.
std::ostream& operator<<(std::ostream& os, Share const& s) {
    return os << s.name << " " << s.bus << ":" << s.slot << "." << s.func << " idx " << s.devindex
              << " flags " << std::hex << s.flags << std::dec << " die " << s.die;
}

// Flattens a Table into Share values in the table's own iteration order. The expectations below
// take that order to run crypto01, crypto02 and so on.
std::vector<Share> sharesOf(Table const& t) {
    std::vector<Share> out;
    for (auto const& e : t) {
        PciDevInfo const& d = e.second;
        out.push_back({e.first, d.bus, d.slot, d.func, d.devindex, d.flags, d.die});
    }
    return out;
}

// "level text" of every line, line feed dropped.
TEST(PciShares, GcdAndBandwidthBudget) {
    // gcd must give the same result for either argument order, and a 1 always yields 1.
    EXPECT_EQ(PciSvcHlpr::gcd(4, 6), 2u);
    EXPECT_EQ(PciSvcHlpr::gcd(6, 4), 2u);
    EXPECT_EQ(PciSvcHlpr::gcd(5, 5), 5u);
    EXPECT_EQ(PciSvcHlpr::gcd(7, 1), 1u);

    struct Case {
        std::vector<size_t> groups;
        unsigned budget;
        std::vector<uint32_t> shares;
        unsigned left;
    };
    // Every row fits one rule. Groups are handled in order, and each node gets min(cap, remaining
    // / group size). Traced for {1,2} with 5000: the lone node gets min(2500, 5000) = 2500,
    // leaving 2500. The pair then gets 2500/2 = 1250 each, leaving 0. For {0,3}, 5000/3 = 1666
    // each, which leaves 5000 - 4998 = 2. An empty group takes nothing, so {0} with 700 keeps all
    // 700.
    const Case cases[] = {
        {{2, 1}, 5000, {2500, 2500, 0}, 0},
        {{1, 2}, 5000, {2500, 1250, 1250}, 0},
        {{0, 3}, 5000, {1666, 1666, 1666}, 2},
        {{4, 4}, 10000, {2500, 2500, 2500, 2500, 0, 0, 0, 0}, 0},
        {{2, 4}, 10000, {2500, 2500, 1250, 1250, 1250, 1250}, 0},
        {{2}, 0, {0, 0}, 0},
        {{0}, 700, {}, 700},
    };
    for (Case const& c : cases) {
        // A list keeps its elements in place, so the pointers pushed into groups stay valid as
        // more nodes are added. A vector could reallocate and leave them dangling.
        std::list<PciDevNode> nodes;
        PciSvcHlpr::GroupList groups;
        for (size_t n : c.groups) {
            groups.emplace_back();
            for (size_t i = 0; i < n; ++i) {
                nodes.emplace_back();
                groups.back().push_back(&nodes.back());
            }
        }
        unsigned budget = c.budget;
        // budget is passed by reference; what is left of it is compared with c.left.
        PciSvcHlpr::allocateBandwidthFactorByGroup(groups, budget, 2500);
        std::vector<uint32_t> shares;
        // nodes runs in creation order, which is group order, matching the layout of c.shares.
        for (PciDevNode const& n : nodes) {
            shares.push_back(n.info.bandwidth_factor);
        }
        EXPECT_EQ(shares, c.shares) << c.budget;
        EXPECT_EQ(budget, c.left) << c.budget;
    }
}

TEST(PciShares, GroupsByAncestorBridge) {
    Inventory inv;
    kSeriesFamily(inv);
    Hal::PciDev const& pci = inv.build();
    PciSvcHlpr::NodeList nitrox, bridges, none;
    pci.lkupbyVendorDevid(nitrox, kCavium, kNitrox);
    pci.addByVendorDevid(bridges, 0x1166, 0x0142);
    pci.addByVendorDevid(bridges, 0x1166, 0x0144);
    ASSERT_EQ(nitrox.size(), 3u);
    ASSERT_EQ(bridges.size(), 2u);

    // Starts with one group already present, to show that groupByAncestors appends its groups
    // after it instead of clearing the list.
    PciSvcHlpr::GroupList groups(1);  // appended to, not replaced
    PciSvcHlpr::groupByAncestors(bridges, nitrox, groups);
    ASSERT_EQ(groups.size(), 3u);
    auto busesOf = [](PciSvcHlpr::NodeList const& l) {
        std::vector<uint32_t> out;
        for (PciDevNode const* n : l) {
            out.push_back(n->info.bus);
        }
        return out;
    };
    // Skips the group that was present before the call. The devices on buses 1 and 2 share one
    // ancestor bridge, and bus 4 sits under the other.
    auto it = std::next(groups.begin());
    EXPECT_EQ(busesOf(*it++), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(busesOf(*it), (std::vector<uint32_t>{4}));

    groups.clear();
    // With no ancestor bridges, the expected result is an empty first group followed by one group
    // that holds all three devices.
    PciSvcHlpr::groupByAncestors(none, nitrox, groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups.front().empty());
    EXPECT_EQ(groups.back().size(), 3u);
}

TEST(PciShares, NitroxSpreadsOverInstancesAndDies) {
    struct Case {
        char const* what;
        unsigned devices;
        int pmxs;
        unsigned dies;
        unsigned perPmx;
        std::vector<unsigned> devindex;
        std::vector<uint32_t> flags;  // empty: not compared
        std::vector<uint32_t> die;    // empty: not compared
    };
    // First row traced: 2 devices on 6 instances give 6 entries, 3 per device. devindex runs 0..5,
    // and the dies split 0,0,0 and 1,1,1. In the capped row, 3 devices on 8 instances give 4
    // entries each, 12 in all. The third device restarts its devindex at 0. With perPmx 2, eight
    // devices on four instances pair up, so devindex goes 0,1,0,1,2,3,2,3.
    const Case cases[] = {
        {"two devices, 6 PMX, 2 dies",
         2,
         6,
         2,
         1,
         {0, 1, 2, 3, 4, 5},
         {1, 2, 2, 1, 2, 2},
         {0, 0, 0, 1, 1, 1}},
        {"three devices, 8 PMX: capped at four each",
         3,
         8,
         1,
         1,
         {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3},
         {},
         {}},
        {"eight devices, 4 PMX, two per instance",
         8,
         4,
         2,
         2,
         {0, 1, 0, 1, 2, 3, 2, 3},
         {1, 1, 1, 1, 1, 1, 1, 1},
         {0, 0, 0, 0, 1, 1, 1, 1}},
        {"perPmx above the count counts as the count", 2, 2, 1, 5, {0, 0}, {}, {}},
        {"a negative count is none", 2, -3, 1, 1, {}, {}, {}},
    };
    for (Case const& c : cases) {
        Inventory inv;
        for (unsigned i = 0; i < c.devices; ++i) {
            inv.fx.add(static_cast<uint8_t>(i + 2), 0, 0, kCavium, kNitrox, kCryptoClass).rev(7);
        }
        // A device from the same vendor with another device id. It must not be published, because
        // every expected bus is 2 plus an index below c.devices.
        inv.fx.add(9, 0, 0, kCavium, 0x0011, kCryptoClass);
        provision(inv, c.pmxs, 4, c.dies);
        PciSvcHlpr h(&inv.build());
        Table t;
        h.addNitrox(t, 1, c.perPmx, kNitrox);
        ASSERT_EQ(t.size(), c.devindex.size()) << c.what;
        EXPECT_EQ(h.published(), c.devindex.size()) << c.what;
        // per is the number of entries for each device. It is 0 only when the table is empty, so i
        // / per below never runs with per at 0.
        const unsigned per = c.devices == 0 ? 0 : static_cast<unsigned>(c.devindex.size()) / c.devices;
        unsigned i = 0;
        for (auto const& e : t) {
            PciDevInfo const& d = e.second;
            EXPECT_EQ(e.first, PciSvcHlpr::numberedName("crypto", i + 1)) << c.what;
            EXPECT_EQ(d.devindex, c.devindex[i]) << c.what << " " << e.first;
            EXPECT_EQ(d.bus, i / per + 2) << c.what << " " << e.first;
            EXPECT_EQ(d.devclass, kCryptoClass);
            // The hardware revision is 7, yet the published rev is expected to be 1.
            EXPECT_EQ(d.rev, 1u);
            EXPECT_EQ(d.owner, 2u);
            EXPECT_EQ(d.func, 0u);
            if (!c.flags.empty()) {
                EXPECT_EQ(d.flags, c.flags[i]) << c.what << " " << e.first;
            }
            if (!c.die.empty()) {
                EXPECT_EQ(d.die, c.die[i]) << c.what << " " << e.first;
            }
            ++i;
        }
    }
}

TEST(PciShares, NitroxWithoutInstancesStillReports) {
    Inventory inv;
    inv.fx.add(2, 0, 0, kCavium, kNitrox, kCryptoClass);
    inv.fx.add(3, 0, 0, kCavium, kNitrox, kCryptoClass);
    // The second constructor argument is reported as the published count. The log below says 5
    // virtual devices even though nothing is added to the table.
    PciSvcHlpr h(&inv.build(), 5);
    LogLines log;
    Table t;
    h.addNitrox(t, 1, 1, kNitrox);  // no provisioning file at all
    EXPECT_TRUE(t.empty());
    std::vector<std::string> lines;
    for (std::string const& l : log.levelsAndTexts()) {
        // A prefix test: only the level-5 lines are kept.
        if (l.rfind("5 ", 0) == 0) {
            lines.push_back(l);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"5 Detected total 2 Nitrox crypto devices for total 0 Pmxs.",
                                               "5 Publish total 5 virtual Nitrox crypto devices."}));
}

TEST(PciShares, NitroxGroupsContinueTheNumberingAndKeepRecordFlags) {
    Inventory inv;
    // Two instances. The group holding one device is expected to give 2 entries, and the group
    // holding two devices gives one entry for each device.
    provision(inv, 2, 2, 2);
    PciSvcHlpr h(&inv.build());
    std::list<PciDevNode> nodes(3);
    uint32_t bus = 2;
    for (PciDevNode& n : nodes) {
        n.info.bus = bus++;
        n.info.slot = 1;
        n.info.func = 3;
        n.info.devid = kNitrox;
        n.info.flags = 0x004;
        n.info.bandwidth_factor = 2500;
    }
    // The nodes carry slot 1 and func 3. In the results the slot is kept and func becomes 0. flags
    // keep the node's 0x004 bit, and bandwidth_factor is copied unchanged.
    PciSvcHlpr::GroupList groups(2);
    groups.front().push_back(&nodes.front());
    groups.back().push_back(&*std::next(nodes.begin()));
    groups.back().push_back(&nodes.back());
    LogLines log;
    Table t;
    h.addNitroxGroups(t, 1, groups, 1);
    // One device alone: 2 entries; two devices: one each.
    EXPECT_EQ(sharesOf(t), (std::vector<Share>{{"crypto01", 2, 1, 0, 0, 0x005, 0},
                                               {"crypto02", 2, 1, 0, 1, 0x006, 0},
                                               {"crypto03", 3, 1, 0, 0, 0x005, 0},
                                               {"crypto04", 4, 1, 0, 1, 0x005, 1}}));
    for (auto const& e : t) {
        EXPECT_EQ(e.second.bandwidth_factor, 2500u) << e.first;
    }
    EXPECT_EQ(log.levelsAndTexts(),
              (std::vector<std::string>{"5 Detected total 3 Nitrox crypto devices for total 2 Pmxs.",
                                        "5 Publish total 4 virtual Nitrox crypto devices."}));
}

TEST(PciShares, Nitrox3PublishesOneFunctionPerPhysicalFunctionAndCpu) {
    Inventory inv;
    // Two physical functions, on buses 3 and 4, each with 8 virtual functions. With 4 CPUs and 2
    // dies, the expected entries alternate between the buses for functions 1..4. devindex is the
    // function minus one, and functions 3 and 4 land on die 1.
    addNitrox3(inv, 3, 8);
    addNitrox3(inv, 4, 8);
    provision(inv, 4, 4, 2);
    PciSvcHlpr h(&inv.build(), 3);
    LogLines log;
    Table t;
    h.addNitrox3(t, 0, false);
    EXPECT_EQ(sharesOf(t), (std::vector<Share>{{"crypto01", 3, 0, 1, 0, 0x201, 0},
                                               {"crypto02", 4, 0, 1, 0, 0x201, 0},
                                               {"crypto03", 3, 0, 2, 1, 0x201, 0},
                                               {"crypto04", 4, 0, 2, 1, 0x201, 0},
                                               {"crypto05", 3, 0, 3, 2, 0x201, 1},
                                               {"crypto06", 4, 0, 3, 2, 0x201, 1},
                                               {"crypto07", 3, 0, 4, 3, 0x201, 1},
                                               {"crypto08", 4, 0, 4, 3, 0x201, 1}}));
    EXPECT_EQ(t.at("crypto01").devid, 0x0011u);
    EXPECT_EQ(t.at("crypto01").owner, 2u);
    EXPECT_EQ(t.at("crypto01").devclass, kCryptoClass);
    // published() reports the count given to the constructor (3), not the 8 entries.
    EXPECT_EQ(h.published(), 3u);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "PF: 03"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "VF: 4|1|0"));
}

TEST(PciShares, Nitrox3PublishesAllOrNothing) {
    struct Case {
        char const* what;
        std::vector<unsigned> vfs;  // per physical function, buses 3, 4 ...
        unsigned cpus;
        unsigned entries;
        char const* line;  // the level-4 line, or null
    };
    // Publishing is all or nothing. 8 and 6 virtual functions serve 4 CPUs, giving 2 × 4 = 8
    // entries. With 7 CPUs the average (8+6)/2 = 7 would be enough, but the function with 6 is
    // short, so nothing is published. Unequal counts, or no virtual functions at all, give the
    // other warning.
    const Case cases[] = {
        {"8 and 6, 4 CPUs", {8, 6}, 4, 8, nullptr},
        {"8 and 6, 7 CPUs: the average would do", {8, 6}, 7, 0, "Insufficient VFs!"},
        {"8 and 6, 8 CPUs", {8, 6}, 8, 0, "Insufficient VFs!"},
        {"8 and 7: uneven", {8, 7}, 2, 0, "Not all VFs are found!"},
        {"physical functions only", {0, 0}, 2, 0, "Not all VFs are found!"},
    };
    for (Case const& c : cases) {
        Inventory inv;
        uint8_t bus = 3;
        for (unsigned n : c.vfs) {
            addNitrox3(inv, bus++, n);
        }
        provision(inv, 4, c.cpus, 1);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addNitrox3(t, 0, false);
        EXPECT_EQ(t.size(), c.entries) << c.what;
        std::vector<std::string> warnings;
        for (auto const& l : log.all()) {
            if (l.level == Hal::LOG_LVL_WARNING) {
                EXPECT_EQ(l.source, "") << c.what;
                warnings.push_back(l.text);
            }
        }
        // Warnings are expected without a source, and their text ends in a line feed.
        EXPECT_EQ(warnings, c.line == nullptr ? std::vector<std::string>()
                                              : std::vector<std::string>{std::string(c.line) + "\n"})
            << c.what;
    }
    {
        // A virtual function whose physical function is not seen stops it
        // all, the functions on other buses included.
        Inventory inv;
        // A virtual function on bus 5 with no physical function seen there blocks the whole call,
        // including the complete set on bus 3.
        addNitrox3(inv, 3, 4);
        addNitrox3(inv, 5, 1, false);
        provision(inv, 4, 2, 1);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addNitrox3(t, 0, false);
        EXPECT_TRUE(t.empty());
        EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>{"4 Unable to find PCI bus 05 PF device"});
    }
}

TEST(PciShares, Nitrox3DieWithoutDiesCountsOneDie) {
    // Processors whose numbers the die grouping cannot use: no die at all.
    Inventory inv;
    addNitrox3(inv, 3, 4);
    // Every processor number is -1, so all four entries are expected on die 0.
    inv.root.write("/proc/cpuinfo",
                   "processor\t: -1\n\nprocessor\t: -1\n\nprocessor\t: -1\n\nprocessor\t: -1\n");
    PciSvcHlpr h(&inv.build());
    Table t;
    h.addNitrox3(t, 0, false);
    ASSERT_EQ(t.size(), 4u);
    for (auto const& e : t) {
        EXPECT_EQ(e.second.die, 0u) << e.first;
    }
}

TEST(PciShares, Nitrox3InAGuest) {
    {
        Inventory inv;
        addNitrox3(inv, 6, 4, false);
        provision(inv, 4, 2, 1);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        // In guest mode the physical function is not present. Its virtual functions are published
        // on their own, one per CPU.
        h.addNitrox3(t, 0, true);
        EXPECT_EQ(sharesOf(t), (std::vector<Share>{{"crypto01", 6, 0, 1, 0, 0x201, 0},
                                                   {"crypto02", 6, 0, 2, 1, 0x201, 0}}));
        EXPECT_TRUE(log.has(Hal::LOG_LVL_DEBUG, "PF: NIMBO"));
    }
    {
        // A physical function the guest should not see publishes nothing.
        Inventory inv;
        addNitrox3(inv, 6, 4);
        provision(inv, 4, 2, 1);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addNitrox3(t, 0, true);
        EXPECT_TRUE(t.empty());
        EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "Insufficient VFs!"));
    }
    {
        Inventory inv;
        // No devices at all: nothing is published and nothing is logged.
        provision(inv, 4, 2, 1);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addNitrox3(t, 0, true);
        EXPECT_TRUE(t.empty());
        EXPECT_TRUE(log.all().empty());
    }
}

TEST(PciShares, OcteonDiesStayInRange) {
    struct Case {
        unsigned devices;
        unsigned dies;
        std::vector<uint32_t> die;
    };
    // Expected dies never reach the die count. Traced for 3 devices on 2 dies: the dies are 0,0,1.
    // Two devices on 4 dies both land on die 0.
    const Case cases[] = {
        {4, 2, {0, 0, 1, 1}}, {3, 2, {0, 0, 1}}, {1, 1, {0}}, {1, 2, {0}}, {2, 2, {0, 1}}, {2, 4, {0, 0}},
    };
    for (Case const& c : cases) {
        Inventory inv;
        for (unsigned i = 0; i < c.devices; ++i) {
            // The devices are added at function 1, yet each entry is expected at func 0.
            inv.fx.add(static_cast<uint8_t>(i + 2), 0, 1, kCavium, 0x0050, kNpuClass);
        }
        provision(inv, 4, 4, c.dies);
        PciSvcHlpr h(&inv.build());
        LogLines log;
        Table t;
        h.addOcteon(t, 0x0050, 1, false);
        ASSERT_EQ(t.size(), c.devices);
        unsigned i = 0;
        for (auto const& e : t) {
            // Builds "npu01".."npu0N", which matches the published names only for up to 9 devices;
            // these cases go up to 4.
            EXPECT_EQ(e.first, "npu0" + std::to_string(i + 1));
            EXPECT_EQ(e.second.devindex, i);
            EXPECT_EQ(e.second.die, c.die[i]) << c.devices << " on " << c.dies << ": " << e.first;
            EXPECT_EQ(e.second.bus, i + 2);
            EXPECT_EQ(e.second.func, 0u);
            EXPECT_EQ(e.second.devclass, kNpuClass);
            EXPECT_EQ(e.second.owner, 2u);
            ++i;
        }
        EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>{"5 Publish total " + std::to_string(c.devices) +
                                                         " Cavium Octeon devices."});
    }
}

TEST(PciShares, OcteonAbsentOrOnlyTheFirst) {
    Inventory inv;
    inv.fx.add(2, 0, 0, kCavium, 0x0050, kNpuClass);
    inv.fx.add(3, 0, 0, kCavium, 0x0050, kNpuClass);
    inv.fx.add(4, 0, 0, kCavium, 0x0091, kNpuClass);
    provision(inv, 4, 4, 2);
    PciSvcHlpr h(&inv.build());
    LogLines log;
    Table t;
    // No device has id 0x0051. The level-0 line still reports the 2 provisioned dies with no
    // matching devices.
    h.addOcteon(t, 0x0051, 1, false);
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>{"0 Failed to add Octeon: numdies  2 numOcteons 0"});
    log.clear();
    // The last argument true limits publishing to the first device and adds a level-4 line about
    // the devices skipped.
    h.addOcteon(t, 0x0050, 1, true);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(log.levelsAndTexts(), (std::vector<std::string>{"4 Skip publishing additional Cavium Octeon devices.",
                                                      "5 Publish total 1 Cavium Octeon devices."}));
    log.clear();
    Table q274, q665;
    // addOcteonQ274 picks the device with the other id, on bus 4, and publishes it with rev 1.
    // addOcteonQ665 finds no device of its kind and logs a count of 0.
    h.addOcteonQ274(q274);
    h.addOcteonQ665(q665);
    ASSERT_EQ(q274.count("npu01"), 1u);
    EXPECT_EQ(q274.at("npu01").devid, 0x0091u);
    EXPECT_EQ(q274.at("npu01").rev, 1u);
    EXPECT_EQ(q274.at("npu01").bus, 4u);
    EXPECT_TRUE(q665.empty());
    EXPECT_EQ(log.levelsAndTexts(), (std::vector<std::string>{"5 Publish total 1 Cavium Octeon devices.",
                                                      "5 Publish total 0 Cavium Octeon devices."}));
}

TEST(PciShares, CaveCreekSharesEachDeviceOverTheInstances) {
    Inventory inv;
    // Two devices with different link values. They are expected to get bandwidth factors 4 and 16,
    // and the revision 3 and class of the first are copied into its entries.
    inv.fx.add(4, 0, 0, 0x8086, 0x0434, 0x0b40).rev(3).pcieLink(0x0041);
    inv.fx.add(5, 0, 2, 0x8086, 0x0434, 0x0b40).pcieLink(0x0082);
    provision(inv, 4, 4, 2);
    PciSvcHlpr h(&inv.build());
    LogLines log;
    Table t;
    h.addCaveCreek(t);
    EXPECT_EQ(sharesOf(t), (std::vector<Share>{{"coproc01", 4, 0, 0, 0, 0, 0},
                                               {"coproc02", 4, 0, 0, 1, 0, 0},
                                               {"coproc03", 4, 0, 0, 2, 0, 1},
                                               {"coproc04", 4, 0, 0, 3, 0, 1},
                                               {"coproc05", 5, 0, 2, 0, 0, 0},
                                               {"coproc06", 5, 0, 2, 1, 0, 0},
                                               {"coproc07", 5, 0, 2, 2, 0, 1},
                                               {"coproc08", 5, 0, 2, 3, 0, 1}}));
    EXPECT_EQ(t.at("coproc01").bandwidth_factor, 4u);
    EXPECT_EQ(t.at("coproc05").bandwidth_factor, 16u);
    EXPECT_EQ(t.at("coproc01").rev, 3u);
    EXPECT_EQ(t.at("coproc01").devclass, 0x0b40u);
    EXPECT_EQ(log.levelsAndTexts(),
              (std::vector<std::string>{"5 Detected total 2 Cave Creek devices for total 4 Pmxs.",
                                        "5 Publish total 8 virtual Cave Creek devices."}));

    // Provisioning is rewritten after the helper was built. The second call sees 0 instances, so
    // addCaveCreek must read the provisioning when it runs.
    provision(inv, 0, 4, 2);
    log.clear();
    Table none;
    h.addCaveCreek(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(log.levelsAndTexts(),
              (std::vector<std::string>{"5 Detected total 2 Cave Creek devices for total 0 Pmxs.",
                                        "5 Publish total 0 virtual Cave Creek devices."}));
}

}  // namespace
