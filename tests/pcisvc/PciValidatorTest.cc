/*
 * Tests the PCI validators against fake inventories, plus one test on the host's own files.
 * PciValidatorImpl answers whether a record matches what sits at its location. PcieValidator keeps
 * its own copy of a name-to-record table; for ckDev it walks a function's capability chain to read
 * the negotiated link width, logging any failure as one line. PciSvc::verifyPcie runs a list of
 * PcieCheck entries through that path and sets the caller's flag.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Inventory.h"
#include "LogLines.h"
#include "svc/pci/PciSvc.h"
#include "svc/pci/PciValidatorImpl.h"
#include "svc/pci/PcieValidator.h"

namespace {

using Hal::PciDevInfo;
using Hal::PcieValidator;
using HalTest::Inventory;
using HalTest::LogLines;

typedef std::map<std::string, PciDevInfo> Table;

// Only location and, optionally, ids and class are set; PcieValidator lookups need just the
// location.
PciDevInfo at(uint32_t bus, uint32_t slot, uint32_t func, uint16_t vendor = 0, uint16_t devid = 0,
              uint16_t devclass = 0) {
    PciDevInfo d;
    d.bus = bus;
    d.slot = slot;
    d.func = func;
    d.vendor = vendor;
    d.devid = devid;
    d.devclass = devclass;
    return d;
}

// Every line as "level text", line feed dropped.
TEST(PciValidatorImpl, AcceptsWhatTheInventoryHoldsAtTheLocation) {
    Inventory inv;
    inv.fx.add(3, 0, 0, 0x177D, 0x0001, 0x1000).rev(1);
    inv.fx.add(3, 0, 1, 0x177D, 0x0001, 0x0b40);
    Hal::PciValidatorImpl valid(inv.source());

    PciDevInfo virt = at(5, 0, 0, 0xB7B7, 0xF111, 0xff00);
    // With flags 0x20 the record is accepted although nothing sits at bus 5.
    virt.flags = 0x20;
    PciDevInfo otherRev = at(3, 0, 0, 0x177D, 0x0001, 0x1000);
    otherRev.rev = 9;
    struct Case {
        char const* what;
        PciDevInfo dev;
        bool present;
    };
    // Revision is not compared, but vendor, device id and the class of the function at that exact
    // location are. Function 1's class 0x0b40 passes only for a record naming function 1.
    const Case cases[] = {
        {"virtual, empty location", virt, true},
        {"same ids", at(3, 0, 0, 0x177D, 0x0001, 0x1000), true},
        {"another revision", otherRev, true},
        {"same vendor, another device id", at(3, 0, 0, 0x177D, 0x0006, 0x1000), false},
        {"another vendor", at(3, 0, 0, 0x14E4, 0x0001, 0x1000), false},
        {"empty location", at(4, 0, 0, 0x177D, 0x0001, 0x1000), false},
        {"another class at the location", at(3, 0, 0, 0x177D, 0x0001, 0x0200), false},
        {"the other function's class", at(3, 0, 1, 0x177D, 0x0001, 0x0b40), true},
    };
    LogLines log;
    for (Case const& c : cases) {
        EXPECT_EQ(valid(c.dev), c.present) << c.what;
    }
    // Validation logs nothing, whatever its answer.
    EXPECT_TRUE(log.all().empty());
}

TEST(PcieValidator, LinkWidthAndAbsentNames) {
    Inventory inv;
    // Link values 0x1041 and 0x0081 hold widths 4 and 8 in the negotiated-width field, bits 4 to 9
    // of the PCIe link status, as the expected lines show.
    inv.fx.add(0x03, 0x00, 0, 0x177D, 0x0010, 0x1000).pcieLink(0x1041);
    inv.fx.add(0x1a, 0x1f, 7, 0x177D, 0x0010, 0x1000).pcieLink(0x0081);
    // Writes the functions out so ckDev can read their configuration; every check below relies on
    // it.
    inv.fx.write();
    Table table{{"crypto01", at(0x03, 0x00, 0)}, {"npu01", at(0x1a, 0x1f, 7)}};
    PcieValidator v(table);
    table.clear();  // the validator keeps its own copy

    struct Case {
        char const* name;
        uint32_t width;
        bool optional;
        bool pass;
        char const* line;  // "level text", or none
    };
    // optional matters only when the name is absent from the table: then it turns the level 3
    // failure into a passing level 6 skip. A matching width passes whether or not it is optional.
    // Locations print in hex, so bus 0x1a slot 0x1f shows as 1a:1f.7.
    const Case cases[] = {
        {"crypto01", 4, false, true, nullptr},
        {"crypto01", 4, true, true, nullptr},
        {"crypto01", 8, false, false,
         "3 PCIe device at (3:0.0) negotiated lane width incorrectly (expected: 8, actual: 4)"},
        {"npu01", 16, false, false,
         "3 PCIe device at (1a:1f.7) negotiated lane width incorrectly (expected: 16, actual: 8)"},
        {"pex01", 4, true, true, "6 Optional device pex01 not found. Skip checking."},
        {"pex01", 4, false, false, "3 Unable to access PCIe device pex01"},
    };
    for (Case const& c : cases) {
        LogLines log;
        EXPECT_EQ(v.ckDev(c.name, c.width, c.optional), c.pass) << c.name << " " << c.width;
        std::vector<std::string> expected;
        if (c.line != nullptr) {
            expected.push_back(c.line);
        }
        EXPECT_EQ(log.levelsAndTexts(), expected);
        for (auto const& l : log.all()) {
            // Every line, error or skip, comes from the validator's unit.
            EXPECT_EQ(l.source, "pci/PciValidatorImpl");
        }
    }
}

TEST(PcieValidator, BrokenCapabilityChainsFailThroughTheErrorLines) {
    // Capability faults end in the I/O error prefix followed by a reason; a chain without a PCIe
    // entry, or a missing file, ends in the not-found line.
    const std::string ioErr = "3 Failed to access PCIe device at 3:0.0:Pci Device: PCI I/O Error ";
    const std::string notFound = "3 Device at 3:0.0 not found:Pci Device: PCI device not found ";
    struct Case {
        char const* what;
        void (*setup)(HalTest::PciFunction&);
        std::string line;
    };
    const Case cases[] = {
        {"no capability list", [](HalTest::PciFunction& f) { f.pcieLink(0x1041).set16(0x06, 0); },
         ioErr + "No cap list support"},
        {"id 0xFF",
         [](HalTest::PciFunction& f) {
             // An id of 0xFF in the chain is treated as a read failure.
             f.caps({{0x40, 0x01}, {0x50, 0xFF}});
         },
         ioErr + "Unable to get PCIe capability"},
        {"first pointer below 0x40",
         [](HalTest::PciFunction& f) {
             // The pointer at 0x34 names 0x30, below 0x40, and is refused.
             f.caps({{0x40, 0x10}}).set8(0x34, 0x30);
         },
         ioErr + "Unable to get PCIe capability"},
        {"next pointer below 0x40",
         [](HalTest::PciFunction& f) {
             // A next pointer of 0x3C is refused like a bad first pointer.
             f.caps({{0x40, 0x01}}).set8(0x41, 0x3C);
         },
         ioErr + "Unable to get PCIe capability"},
        {"loop",
         [](HalTest::PciFunction& f) {
             // 0x51 points back to 0x40, so the walk has to detect the cycle rather than loop.
             f.caps({{0x40, 0x01}, {0x50, 0x05}}).set8(0x51, 0x40);
         },
         ioErr + "Unable to get PCIe capability"},
        {"list ends before PCI Express",
         [](HalTest::PciFunction& f) {
             // Ids 0x01 and 0x05 end the list without a PCI Express entry, reported as not found
             // rather than as an I/O error.
             f.caps({{0x40, 0x01}, {0x50, 0x05}});
         },
         notFound},
        {"link status past the end of the space",
         [](HalTest::PciFunction& f) {
             // Id 0x10 at 0xF0 is found, but its link status would lie past the space's end; that
             // I/O error carries no reason.
             f.caps({{0xF0, 0x10}});
         },
         ioErr},
        {"no configuration file", [](HalTest::PciFunction& f) { f.noConfig(); }, notFound},
    };
    for (Case const& c : cases) {
        Inventory inv;
        c.setup(inv.fx.add(3, 0, 0, 0x177D, 0x0010, 0x1000));
        inv.fx.write();
        PcieValidator v(Table{{"crypto01", at(3, 0, 0)}});
        LogLines log;
        EXPECT_FALSE(v.ckDev("crypto01", 4, false)) << c.what;
        EXPECT_EQ(log.levelsAndTexts(), std::vector<std::string>{c.line}) << c.what;
    }
}

// A platform service reduced to its table and its list of checks.
class CheckedSvc : public Hal::PciSvc {
public:
    // verifyHw hands the stored checks and the caller's flag to verifyPcie.
    CheckedSvc(Table table, std::vector<Hal::PcieCheck> checks)
        : m_table(std::move(table)), m_checks(checks) {}
    Table const& pci() const override { return m_table; }
    Hal::PciValidator const& validator() const override { return m_validator; }
    void verifyHw(bool& fail) override { verifyPcie(m_checks, fail); }

private:
    Hal::PciValidatorImpl m_validator;
    Table m_table;
    std::vector<Hal::PcieCheck> m_checks;
};

// Leaves verifyHw to the base class, which is expected to clear the flag.
class UncheckedSvc : public Hal::PciSvc {
public:
    Table const& pci() const override { return m_table; }
    Hal::PciValidator const& validator() const override { return m_validator; }

private:
    Hal::PciValidatorImpl m_validator;
    Table m_table;
};

TEST(PciSvcVerifyHw, StopsAtTheFirstFailureAndAlwaysSetsTheFlag) {
    Inventory inv;
    inv.fx.add(3, 0, 0, 0x177D, 0x0010, 0x1000).pcieLink(0x1041);
    inv.fx.add(4, 0, 0, 0x177D, 0x0010, 0x1000).pcieLink(0x1041);
    inv.fx.write();  // crypto03's function is gone
    const Table table{{"crypto01", at(3, 0, 0)}, {"crypto02", at(4, 0, 0)}, {"crypto03", at(5, 0, 0)}};
    struct Case {
        char const* what;
        std::vector<Hal::PcieCheck> checks;
        bool fail;
        std::vector<std::string> lines;
    };
    // When crypto02 fails, no line for crypto03 appears, though it is missing, so checks stop at
    // the first failure. An optional device that is present is still checked and passes.
    const Case cases[] = {
        {"second fails",
         {{"crypto01", 4, false}, {"crypto02", 8, false}, {"crypto03", 4, false}},
         true,
         {"3 PCIe device at (4:0.0) negotiated lane width incorrectly (expected: 8, actual: 4)"}},
        {"all pass",
         {{"crypto01", 4, false}, {"crypto02", 4, true}, {"pex01", 4, true}},
         false,
         {"6 Optional device pex01 not found. Skip checking."}},
        {"missing function",
         {{"crypto03", 4, false}},
         true,
         {"3 Device at 5:0.0 not found:Pci Device: PCI device not found "}},
        {"no checks", {}, false, {}},
    };
    for (Case const& c : cases) {
        CheckedSvc svc(table, c.checks);
        LogLines log;
        // Starting from the opposite of the expected result makes the test see verifyHw write the
        // flag in both directions.
        bool fail = !c.fail;
        svc.verifyHw(fail);
        EXPECT_EQ(fail, c.fail) << c.what;
        EXPECT_EQ(log.levelsAndTexts(), c.lines) << c.what;
    }

    UncheckedSvc plain;
    bool fail = true;
    plain.verifyHw(fail);
    EXPECT_FALSE(fail);
}

// The host's own configuration space, read-only: a function without a
// capability list is refused with an error line, and nothing worse happens.
TEST(PcieValidatorHost, FunctionWithoutPciExpressFails) {
    if (std::getenv("HAL_ROOT") != nullptr) {
        GTEST_SKIP() << "HAL_ROOT is set; the host's files are not in view";
    }
    std::ifstream list("/proc/bus/pci/devices");
    if (!list) {
        GTEST_SKIP() << "no /proc/bus/pci on this host";
    }
    PciDevInfo found;
    bool have = false;
    // Stops at the first function whose status byte 6 has the capability-list bit 0x10 clear.
    // Lines that do not parse and config files shorter than 8 bytes are passed over.
    for (std::string line; !have && std::getline(list, line);) {
        PciDevInfo rec;
        if (!Hal::PciDev::parseDevicesLine(line, rec)) {
            continue;
        }
        std::ifstream config(
            Hal::PciDev::fmtDevPath(static_cast<uint8_t>(rec.bus), static_cast<uint8_t>(rec.slot),
                                    static_cast<uint8_t>(rec.func)),
            std::ios::binary);
        char head[8];
        if (config.read(head, sizeof head) && (head[6] & 0x10) == 0) {
            found = rec;
            have = true;
        }
    }
    if (!have) {
        GTEST_SKIP() << "every PCI function of this host has a capability list";
    }
    PcieValidator v(Table{{"dev01", found}});
    LogLines log;
    // Width 1 is never compared: the missing list fails first.
    EXPECT_FALSE(v.ckDev("dev01", 1, false));
    // Exactly one error line with this prefix is expected; its reason follows the location.
    auto lines = log.with(Hal::LOG_LVL_ERR, "Failed to access PCIe device at ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(":Pci Device: PCI I/O Error No cap list support"), std::string::npos) << lines[0];
}

}  // namespace
