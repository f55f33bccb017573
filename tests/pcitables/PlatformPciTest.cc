/*
 * Walks every row of the platform PCI service table and builds each listed class on the fixture
 * family that kFamilyOf assigns it. Each resulting table is checked for naming, numbering, owners,
 * dies and presence, and verifyHw must then pass without logging. Classes with a fixed table are
 * built again on an empty bus and must produce the same entries. Further tests pin single
 * behaviours on hand-built buses: bandwidth factors behind a bridge, the PMX count read at check
 * time, stopping at a failed row, the QBRX check running first, two entries per CPU on the K385,
 * and which match a pattern keeps.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Families.h"
#include "Inventory.h"
#include "LogLines.h"
#include "dev/pci/CpuDie.h"
#include "dev/pci/ProcInfo.h"
#include "svc/pci/BladePciSvcs.h"
#include "svc/pci/KSeriesPciSvcs.h"
#include "svc/pci/PatternPciSvcs.h"
#include "svc/pci/PciSvcTbl.h"
#include "svc/pci/RSeriesPciSvcs.h"

namespace {

using Hal::PciDevInfo;
using HalTest::Inventory;
using HalTest::LogLines;
using namespace PciTables;

typedef std::map<std::string, PciDevInfo> Table;

// "level text" of every line, line feed dropped.
// Which fixture each class is walked on.
typedef void (*Family)(Inventory&);
// Must name each class in Hal::kPciSvcRows exactly once. The walk fails on a row with no entry
// here, and a size check catches an entry that has no row.
const std::map<std::string, Family> kFamilyOf = {
    {"Q612Za1PciSvc", bladeFamily},     {"Q916Ru2PciSvc", bladeFamily},    {"Q274PciSvc", bladeFamily},
    {"Q665PciSvc", bladeFamily},        {"R363PciSvc", rSeriesFamily},     {"R728PciSvc", rSeriesFamily},
    {"R651PciSvc", rSeriesFamily},      {"R916PciSvc", rSeriesFamily},     {"R42PciSvc", rSeriesFamily},
    {"GalmuthPciSvc", caveCreekFamily}, {"K586PciSvc", kSeriesFamily},     {"K651PciSvc", kSeriesFamily},
    {"K916PciSvc", kSeriesFamily},      {"K385PciSvc", nitrox3Family},     {"M363PciSvc", kSeriesFamily},
    {"M637PciSvc", kSeriesFamily},      {"Base1424PciSvc", patternFamily}, {"Base5237PciSvc", patternFamily},
    {"Base9523PciSvc", patternFamily},  {"K637PciSvc", patternFamily},     {"K55PciSvc", patternFamily},
    {"K55aPciSvc", patternFamily},      {"K657PciSvc", fixedFamily},       {"K657P3PciSvc", fixedFamily},
    {"K76PciSvc", fixedFamily},         {"VirtPciSvc", fixedFamily},       {"Gv867PciSvc", gv867Family},
    {"Gv157PciSvc", fixedFamily},       {"Gv279PciSvc", fixedFamily},      {"NimboPciSvc", guestFamily},
};

// Names that carry no running number.
const std::set<std::string> kFixedNames = {"trq", "qbrx_vlbb", "wlite_crypto", "wlite_npu"};
// Stems whose number follows a literal 0 ("npu01", "pex010"); the others are
// padded to two digits.
const std::set<std::string> kZeroStems = {"npu", "pex"};

// Splits "crypto07" into ("crypto", 7); false when the name is not of a
// well-formed numbered kind.
bool splitName(std::string const& name, std::string& stem, unsigned& number) {
    // The stem is the leading run of lowercase letters, and everything from the first other
    // character on must be digits. A name like "qbrx_vlbb" therefore fails and has to be listed in
    // kFixedNames.
    size_t i = 0;
    while (i < name.size() && std::islower(static_cast<unsigned char>(name[i]))) {
        ++i;
    }
    stem = name.substr(0, i);
    std::string digits = name.substr(i);
    // At least two digits are needed, so "crypto7" is rejected.
    if (stem.empty() || digits.size() < 2) {
        return false;
    }
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    // For a zero stem the first digit must be 0 and the second nonzero, and the number is whatever
    // follows the 0. "npu01" gives 1 and "pex010" gives 10, while "npu00" and "npu10" are
    // rejected.
    if (kZeroStems.count(stem) != 0) {
        if (digits[0] != '0' || digits[1] == '0') {
            return false;
        }
        number = static_cast<unsigned>(std::stoul(digits.substr(1)));
        return true;
    }
    // For other stems "crypto07" gives 7 and "crypto100" gives 100. "crypto00" (number 0) and
    // "crypto010" (a leading 0 on three digits) are rejected.
    number = static_cast<unsigned>(std::stoul(digits));
    // Two digits exactly, or no leading zero beyond them.
    return number >= 1 && (digits.size() == 2 || digits[0] != '0');
}

typedef Hal::PciSvc* (*Maker)(Hal::PciSource const&);

// Classes whose table does not depend on the bus.
const std::set<std::string> kFixedTables = {"K657PciSvc", "K657P3PciSvc", "Gv867PciSvc", "Gv157PciSvc",
                                            "Gv279PciSvc"};

// Builds one class on a fresh fixture and returns a copy of its table, which outlives the service
// destroyed on return. All checks are non-fatal EXPECTs, so one run reports every fault of the
// class.
Table walkOne(std::string const& svcClass, Maker maker, Family family) {
    Inventory inv;
    family(inv);
    // The service reads this built PciDev through the lambda, which returns it by reference, so
    // inv must outlive svc; both live until this function returns.
    Hal::PciDev const& pci = inv.build();
    std::map<int, Hal::CpuDie> dieMap;
    // The returned die count bounds each entry's die below; dieMap is filled but not otherwise
    // read.
    const unsigned dies = Hal::ProcInfo::getCpuDies(dieMap);
    LogLines log;
    std::unique_ptr<Hal::PciSvc> svc(maker([&pci]() -> Hal::PciDev const& { return pci; }));
    Table const& t = svc->pci();
    EXPECT_FALSE(t.empty());
    // pci() must hand back the same table object on each call instead of building a new one.
    EXPECT_EQ(&svc->pci(), &t);
    // Tables built by the helper's operations carry owner 2 throughout;
    // pattern owners are the pattern's.
    const bool built = dynamic_cast<Hal::HlprPciSvc const*>(svc.get()) != nullptr;
    const bool patterned = !built && kFixedTables.count(svcClass) == 0;

    // perStem counts entries per stem so that devindex can be bounded; numbers records each (stem,
    // number) pair so that a number used twice is reported.
    std::map<std::string, unsigned> perStem;
    std::set<std::pair<std::string, unsigned>> numbers;
    // For a fixed name the whole name serves as the stem and number stays 0.
    auto stemOf = [](std::string const& name, unsigned& number) {
        std::string stem = name;
        if (kFixedNames.count(name) == 0) {
            EXPECT_TRUE(splitName(name, stem, number)) << name << ": malformed";
        }
        return stem;
    };
    // This first pass must complete before the second, because the devindex bound needs the full
    // count per stem; e.g. crypto01 to crypto03 allow devindex 0 to 2.
    for (auto const& e : t) {
        unsigned number = 0;
        std::string stem = stemOf(e.first, number);
        if (kFixedNames.count(e.first) == 0) {
            EXPECT_TRUE(numbers.insert({stem, number}).second) << e.first << ": number taken twice";
        }
        ++perStem[stem];
    }
    for (auto const& e : t) {
        PciDevInfo const& d = e.second;
        unsigned number = 0;
        std::string stem = stemOf(e.first, number);
        if (built) {
            EXPECT_EQ(d.owner, 2u) << e.first;
        } else {
            EXPECT_TRUE(d.owner == 1 || d.owner == 2) << e.first << " owner " << d.owner;
        }
        if (kFixedNames.count(e.first) == 0) {
            // A fixed name carries the index its platform gives it.
            EXPECT_LT(d.devindex, perStem[stem]) << e.first;
        }
        // std::max keeps the bound at least 1, so die 0 passes even when no dies were counted.
        EXPECT_LT(d.die, std::max(1u, dies)) << e.first;
        if (!patterned) {
            // A pattern's class need not be the one the device reports.
            EXPECT_TRUE(svc->validator()(d)) << e.first << " not found where the table puts it";
        }
    }

    // Lines logged while the table was built are dropped, so only verifyHw's output is judged.
    log.clear();
    bool fail = true;
    svc->verifyHw(fail);
    EXPECT_FALSE(fail);
    EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>()) << "a check missed its entry or width";
    return t;
}

TEST(PlatformPci, EveryPlatformOnItsFamilysFixture) {
    // An empty row table would let the walk below pass without checking anything.
    ASSERT_GT(Hal::kPciSvcRowCount, 0u);
    std::vector<std::pair<std::string, Maker>> walked;
    std::set<std::string> names;
    for (size_t r = 0; r < Hal::kPciSvcRowCount; ++r) {
        Hal::PciSvcRow const& row = Hal::kPciSvcRows[r];
        // Class names must be unique, and looking a name up must return the address of this very
        // row.
        EXPECT_TRUE(names.insert(row.svcClass).second) << row.svcClass << " listed twice";
        EXPECT_EQ(Hal::findPciSvcRow(row.svcClass), &row);
        walked.push_back({row.svcClass, row.make});
    }
    // Together with the per-row lookup below, equal sizes mean kFamilyOf holds no class that the
    // row table lacks.
    EXPECT_EQ(kFamilyOf.size(), walked.size()) << "a fixture for a class the table lacks";
    for (auto const& w : walked) {
        SCOPED_TRACE(w.first);
        auto family = kFamilyOf.find(w.first);
        ASSERT_NE(family, kFamilyOf.end()) << "no fixture for the class";
        Table full = walkOne(w.first, w.second, family->second);
        // A fixed-table class must build the same table with nothing on the bus: the same size,
        // each name present once, each record printing identically, and verifyHw still passing.
        if (kFixedTables.count(w.first) != 0) {
            Inventory empty;
            std::unique_ptr<Hal::PciSvc> svc(w.second(empty.source()));
            EXPECT_EQ(svc->pci().size(), full.size()) << "on an empty bus";
            for (auto const& e : full) {
                ASSERT_EQ(svc->pci().count(e.first), 1u) << e.first << " on an empty bus";
                std::ostringstream a, b;
                a << svc->pci().at(e.first);
                b << e.second;
                EXPECT_EQ(a.str(), b.str()) << e.first << " on an empty bus";
            }
            bool fail = true;
            svc->verifyHw(fail);
            EXPECT_FALSE(fail);
        }
    }
}

TEST(PlatformPci, BandwidthSharedBehindTheServerWorksBridges) {
    struct Case {
        char const* what;
        unsigned behind;
        unsigned beside;
        bool k916;
        uint32_t behindShare;
        uint32_t besideShare;
    };
    // In "K916, two and four" the two functions on bus 1 expect 2500 and the four on bus 0 expect
    // 1250. With four behind, the functions beside expect 0, as on the K586.
    const Case cases[] = {
        {"K586, two behind, one beside", 2, 1, false, 2500, 0},
        {"K916, four and four", 4, 4, true, 2500, 0},
        {"K916, two and four", 2, 4, true, 2500, 1250},
    };
    for (Case const& c : cases) {
        Inventory inv;
        // The bridge at 0:2.0 leads to bus 1. Functions added on bus 1 count as behind it, and
        // those on bus 0 from slot 8 onward count as beside it.
        inv.fx.add(0, 2, 0, 0x1166, 0x0142, 0x0604).bridgeTo(1);
        // The one beside sorts first: numbering follows the grouping.
        for (unsigned i = 0; i < c.beside; ++i) {
            inv.fx.add(0, static_cast<uint8_t>(8 + i), 0, kCavium, kNitrox, kCryptoClass);
        }
        for (unsigned i = 0; i < c.behind; ++i) {
            inv.fx.add(1, static_cast<uint8_t>(i), 0, kCavium, kNitrox, kCryptoClass);
        }
        const unsigned devices = c.behind + c.beside;
        provision(inv, 1, 4, 2);  // one entry per device
        auto source = inv.source();
        std::unique_ptr<Hal::PciSvc> svc;
        if (c.k916) {
            svc.reset(new Hal::K916PciSvc(source));
        } else {
            svc.reset(new Hal::K586PciSvc(source));
        }
        Table const& t = svc->pci();
        ASSERT_EQ(t.size(), devices) << c.what;
        // i counts entries in name order. With at most 8 entries, crypto01 to crypto08 sort
        // numerically, so the first c.behind names must be the bridged functions on bus 1.
        unsigned i = 0;
        for (auto const& e : t) {
            bool behind = i < c.behind;
            EXPECT_EQ(e.second.bus, behind ? 1u : 0u) << c.what << " " << e.first;
            EXPECT_EQ(e.second.bandwidth_factor, behind ? c.behindShare : c.besideShare)
                << c.what << " " << e.first;
            ++i;
        }
        if (!c.k916) {
            // The K651 groups alike but leaves the inventory's factor.
            Inventory again;
            // Three functions, two of them on bus 1: crypto01 must sit on bus 1, and every factor
            // must stay 1.
            again.fx.add(0, 2, 0, 0x1166, 0x0142, 0x0604).bridgeTo(1);
            again.fx.add(0, 8, 0, kCavium, kNitrox, kCryptoClass);
            again.fx.add(1, 0, 0, kCavium, kNitrox, kCryptoClass);
            again.fx.add(1, 1, 0, kCavium, kNitrox, kCryptoClass);
            provision(again, 1, 4, 2);
            Hal::K651PciSvc k651(again.source());
            ASSERT_EQ(k651.pci().size(), 3u);
            EXPECT_EQ(k651.pci().at("crypto01").bus, 1u);
            for (auto const& e : k651.pci()) {
                EXPECT_EQ(e.second.bandwidth_factor, 1u) << e.first;
            }
        }
    }
}

TEST(PlatformPci, Q274ChecksTheColumnOfTheCurrentPmxCount) {
    Inventory inv;
    bladeFamily(inv);
    Hal::Q274PciSvc svc(inv.source());
    // With the family's 12 PMX the table holds 13 entries, crypto12 among them.
    EXPECT_EQ(svc.pci().size(), 13u);
    EXPECT_EQ(svc.pci().count("crypto12"), 1u);
    LogLines log;
    bool fail = true;
    svc.verifyHw(fail);
    EXPECT_FALSE(fail);
    EXPECT_TRUE(log.all().empty());

    // The count is raised to 13 after construction. verifyHw uses the current count and looks for
    // crypto13, which the table lacks, so the check fails with a level-3 line.
    provision(inv, 13, 4, 2);
    // fail was left false by the previous call, and this call must set it back to true.
    svc.verifyHw(fail);
    EXPECT_TRUE(fail);
    EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>{"3 Unable to access PCIe device crypto13"});
}

TEST(PlatformPci, M637StopsAtTheFirstFailingRow) {
    {
        Inventory inv;
        // 6:0 trains at x4 where x8 is expected. The single expected log line shows that no row
        // after 6:0 was checked, including 9:0 below.
        inv.fx.add(5, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX8);
        inv.fx.add(6, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX4);
        inv.fx.add(8, 0, 0, 0x10B5, 0x8114, 0x0604).pcieLink(kX4);
        inv.fx.add(9, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX8);  // would fail if read
        provision(inv, 8, 4, 2);
        Hal::M637PciSvc svc(inv.source());
        LogLines log;
        // Starts false, so the check proves verifyHw sets it on failure.
        bool fail = false;
        svc.verifyHw(fail);
        EXPECT_TRUE(fail);
        EXPECT_EQ(log.levelsAndTexts(),
                  std::vector<std::string>{
                      "3 PCIe device at (6:0.0) negotiated lane width incorrectly (expected: 8, actual: 4)"});
    }
    {
        // Every row but the bridge's present.
        Inventory inv;
        inv.fx.add(5, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX8);
        inv.fx.add(6, 0, 0, kCavium, 0x0050, kNpuClass).pcieLink(kX8);
        for (uint8_t bus = 1; bus <= 4; ++bus) {
            inv.fx.add(bus, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
        }
        inv.fx.add(8, 0, 0, 0x10B5, 0x8115, 0x0604).pcieLink(kX4);  // not the PCI-X bridge
        provision(inv, 8, 4, 2);
        Hal::M637PciSvc svc(inv.source());
        LogLines log;
        bool fail = true;
        svc.verifyHw(fail);
        EXPECT_FALSE(fail);
        // The missing bridge is reported at level 6 and skipped without failing the check.
        EXPECT_EQ(log.levelsAndTexts(),
                  std::vector<std::string>{"6 Optional device pex01 not found. Skip checking."});
    }
}

TEST(PlatformPci, R651WantsItsQbrxFirst) {
    Inventory inv;
    inv.fx.add(2, 0, 0, kCavium, kNitrox, kCryptoClass).pcieLink(kX4);
    inv.fx.add(5, 0, 0, 0xB7B7, 0x0004, 0xff00);
    provision(inv, 4, 2, 1);
    Hal::R651PciSvc svc(inv.source());
    ASSERT_EQ(svc.pci().count("crypto01"), 1u);
    // Re-adding 2:0 without config and writing the fixture out makes crypto01 unreadable after its
    // table entry already exists.
    inv.fx.add(2, 0, 0, kCavium, kNitrox, kCryptoClass).noConfig();
    inv.fx.write();  // crypto01 now unreadable: reading it would log
    LogLines log;
    bool fail = false;
    svc.verifyHw(fail);
    EXPECT_TRUE(fail);
    // A single line, the emergency-level QBRX message with an empty source, shows that verifyHw
    // stopped at that check before reading crypto01.
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_EQ(log.all()[0].level, Hal::LOG_LVL_EMERG);
    EXPECT_EQ(log.all()[0].text, "No QBRX found on PCIe\n");
    EXPECT_EQ(log.all()[0].source, "");
}

TEST(PlatformPci, K385ChecksTwoEntriesPerCpu) {
    Inventory inv;
    // 50 virtual functions plus a physical function on each of buses 3 and 4. With 50 CPUs the
    // table holds 100 entries, two per CPU, not one per function on the bus (102).
    addNitrox3(inv, 3, 50);
    addNitrox3(inv, 4, 50);
    provision(inv, 4, 50, 2);
    Hal::K385PciSvc svc(inv.source());
    ASSERT_EQ(svc.pci().size(), 100u);
    LogLines log;
    bool fail = true;
    svc.verifyHw(fail);
    EXPECT_FALSE(fail);

    // crypto100 is the second bus's 50th function; a width there is caught.
    PciDevInfo const& last = svc.pci().at("crypto100");
    EXPECT_EQ(last.bus, 4u);
    // Virtual function 50 sits at slot 50/8 = 6, function 50%8 = 2. Emptying its config file makes
    // the next verifyHw fail and name 4:6.2.
    inv.root.write(Hal::PciDev::fmtDevPath(4, 6, 2), "");
    svc.verifyHw(fail);
    EXPECT_TRUE(fail);
    ASSERT_EQ(log.all().size(), 1u);
    EXPECT_NE(log.all()[0].text.find("4:6.2"), std::string::npos) << log.all()[0].text;
}

TEST(PlatformPci, PatternsKeepTheLastPresentMatch) {
    struct Dev {
        uint8_t bus, slot;
        uint16_t vendor, devid, devclass;
    };
    struct Case {
        char const* what;
        bool r916;
        std::vector<Dev> devs;
        char const* name;
        uint32_t bus;  // 0: no entry
        uint16_t devclass;
    };
    // For the R916, a gcu at 1:3 must report class 0xff00 to match, while one at 3:3 matches as
    // 0x0880 and is listed as 0xff00; with both filled the entry points at 3:3. For the R42, 2:3
    // yields crypto01 as 0xff00 for the 0x193F card and as 0x1000 for 0x177D device 0x0003, and
    // nothing for device 0x0001.
    const Case cases[] = {
        {"gcu at 1:3 and 3:3",
         true,
         {{1, 3, 0x8086, 0x503E, 0xff00}, {3, 3, 0x8086, 0x503E, 0xff00}},
         "gcu01",
         3,
         0xff00},
        {"gcu at 1:3 only", true, {{1, 3, 0x8086, 0x503E, 0xff00}}, "gcu01", 1, 0xff00},
        {"gcu at 1:3 of another class", true, {{1, 3, 0x8086, 0x503E, 0x0880}}, "gcu01", 0, 0},
        {"gcu at 3:3 of another class", true, {{3, 3, 0x8086, 0x503E, 0x0880}}, "gcu01", 3, 0xff00},
        {"R42 compression card", false, {{2, 3, 0x193F, 0x0001, 0x0b40}}, "crypto01", 2, 0xff00},
        {"R42 Cavium card", false, {{2, 3, 0x177D, 0x0003, 0x0b40}}, "crypto01", 2, 0x1000},
        {"R42 other card", false, {{2, 3, 0x177D, 0x0001, 0x1000}}, "crypto01", 0, 0},
    };
    for (Case const& c : cases) {
        Inventory inv;
        for (Dev const& d : c.devs) {
            // Every device gets revision 4, so each entry's rev can be traced back to the device.
            inv.fx.add(d.bus, d.slot, 0, d.vendor, d.devid, d.devclass).rev(4);
        }
        auto source = inv.source();
        std::unique_ptr<Hal::PciSvc> svc;
        if (c.r916) {
            svc.reset(new Hal::R916PciSvc(source));
        } else {
            svc.reset(new Hal::R42PciSvc(source));
        }
        Table const& t = svc->pci();
        if (c.bus == 0) {
            EXPECT_TRUE(t.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(t.size(), 1u) << c.what;
        PciDevInfo const& d = t.at(c.name);
        EXPECT_EQ(d.bus, c.bus) << c.what;
        EXPECT_EQ(d.slot, 3u) << c.what;
        EXPECT_EQ(d.devclass, c.devclass) << c.what;
        EXPECT_EQ(d.rev, 4u) << c.what;
        // Pattern entries in these cases carry owner 2.
        EXPECT_EQ(d.owner, 2u) << c.what;
        bool fail = true;
        svc->verifyHw(fail);
        EXPECT_FALSE(fail) << c.what;
    }
}

}  // namespace
