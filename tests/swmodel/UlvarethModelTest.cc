/*
 * Checks the blade management switch model built from a simulated LOP: the backplane ports each
 * chassis slot yields, the fixed blade NIC records, the outcome when the slot answer is unusable,
 * and the base service's module-id arithmetic. Each test runs a model type through LopKit::run,
 * which returns an Outcome holding the model, its dump, its log, notes from an optional callback
 * and any build error. The helpers below reduce that Outcome to interface rows and to this
 * service's own error lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GoldenFile.h"
#include "LopBoardKit.h"
#include "LopBoardModels.h"
#include "SwModelDump.h"
#include "core/LogLevel.h"
#include "svc/sw/blade/UlvarethSwSvc.h"

namespace {

using BoardKit::Outcome;

// The management switch's rows as interface and NIC, in interface order.
std::vector<std::pair<std::string, std::string>> ulvarethRows(Hal::SwSvc const& m) {
    // Rows come out in the interface map's own iteration order, so expected tables list keys as
    // "7.0", then "7.x", then "8.x", then "mgmt". at() throws if the model has no management
    // switch.
    std::vector<std::pair<std::string, std::string>> out;
    for (auto const& i : m.swmap().at(Hal::SW_MGMT).intfcs) {
        out.emplace_back(i.first, i.second.device);
    }
    return out;
}

// The errors the base itself logged.
std::vector<std::string> ulvarethErrors(Outcome const& o) {
    std::vector<std::string> out;
    for (BoardKit::Logged const& l : o.log) {
        // Only error lines tagged with this service's source count, so errors from the kit or
        // other services cannot break the empty-list checks.
        if (l.level == Hal::LOG_LVL_ERR && l.source == "sw/UlvarethSwSvc") {
            out.push_back(l.text);
        }
    }
    return out;
}

// The slot the LOP reports names the three backplane ports; each interface
// is its own peer.
TEST(UlvarethModel, SlotNamesTheBackplanePorts) {
    typedef std::vector<std::pair<std::string, std::string>> Rows;
    Rows const common = {
        {"8.0", "nicmgmt_int"}, {"8.1", "nicmgmt_dps"}, {"8.2", "nicmgmt_lop"}, {"mgmt", "nicmgmt"}};
    auto const rows = [&](Rows bkplane) {
        Rows all = {{"7.0", "nicmgmt_cpu"}};
        all.insert(all.end(), bkplane.begin(), bkplane.end());
        all.insert(all.end(), common.begin(), common.end());
        return all;
    };
    // A slot's own port 7.<slot> is absent, and from slot 3 on the names bp2 and bp3 swap. Slot 1
    // gives 7.2 bp1, 7.3 bp2 and 7.4 bp3, while slot 3 gives 7.1 bp1, 7.2 bp3 and 7.4 bp2.
    struct Case {
        unsigned slot;
        Rows rows;
    } const cases[] = {
        {1, rows({{"7.2", "nicmgmt_bp1"}, {"7.3", "nicmgmt_bp2"}, {"7.4", "nicmgmt_bp3"}})},
        {2, rows({{"7.1", "nicmgmt_bp1"}, {"7.3", "nicmgmt_bp2"}, {"7.4", "nicmgmt_bp3"}})},
        {3, rows({{"7.1", "nicmgmt_bp1"}, {"7.2", "nicmgmt_bp3"}, {"7.4", "nicmgmt_bp2"}})},
        {4, rows({{"7.1", "nicmgmt_bp1"}, {"7.2", "nicmgmt_bp3"}, {"7.3", "nicmgmt_bp2"}})},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        Outcome const o = LopKit::run<HalTest::UlvarethMgmtSwSvc>(LopKit::board(c.slot));
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        EXPECT_EQ(c.rows, ulvarethRows(*o.model));
        for (auto const& i : o.model->swmap().at(Hal::SW_MGMT).intfcs) {
            EXPECT_EQ(i.first, i.second.peer);
        }
        EXPECT_EQ(std::vector<std::string>{}, ulvarethErrors(o));
        // Only slot 3 is also compared whole against the stored golden dump.
        if (c.slot == 3) {
            EXPECT_TRUE(
                HalTest::matchesGolden(HalTest::goldenPath(__FILE__, "ulvareth_mgmt_slot3.txt"), o.dump));
        }
    }
}

// The blade's own NICs are fixed: only the revision comes from the caller.
// A second call rebuilds switch 1 and leaves the same NIC records.
TEST(UlvarethModel, BoardNicsIgnoreTheCallersIdAndLocation) {
    Outcome const o =
        LopKit::run<HalTest::OpenUlvareth>(LopKit::board(2), [](HalTest::OpenUlvareth& m, std::ostream& os) {
            // Neither the id 0xBEEF nor the location {7,7,7} matches the records checked below, so
            // this shows both are ignored; only rev 0x21 passes through.
            m.addMgmt(0xBEEF, {7, 7, 7}, 0x21);
            std::string const first = HalTest::dumpSwSvc(m);
            // A stray interface "9.9" and modid 3 are planted between two identical calls. The
            // dumps match only if the second call drops both and rebuilds the switch afresh.
            m.switches()[Hal::SW_MGMT].intfcs["9.9"].name = "9.9";
            m.switches()[Hal::SW_MGMT].modid = 3;
            m.addMgmt(0xBEEF, {7, 7, 7}, 0x21);
            os << (HalTest::dumpSwSvc(m) == first ? "as first built" : "changed");
        });
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    Hal::SwSvc const& m = *o.model;
    EXPECT_EQ("as first built", o.notes);

    struct Nic {
        char const* name;
        uint32_t bus, func;
    } const board[] = {
        {"nicmgmt_cpu", 10, 0}, {"nicmgmt_bp1", 10, 1}, {"nicmgmt_bp2", 12, 0}, {"nicmgmt_bp3", 12, 1}};
    for (Nic const& n : board) {
        Hal::PciDevInfo const& p = m.pci().at(n.name);
        EXPECT_EQ(0x14e4, p.vendor) << n.name;
        EXPECT_EQ(0x1656, p.devid) << n.name;
        EXPECT_EQ(0x21, p.rev) << n.name;
        EXPECT_EQ(n.bus, p.bus) << n.name;
        EXPECT_EQ(0u, p.slot) << n.name;
        EXPECT_EQ(n.func, p.func) << n.name;
        EXPECT_EQ(1, p.owner) << n.name;
    }
    // Eight records in all: a second addMgmt must not add duplicates.
    EXPECT_EQ(8u, m.pci().size());
}

// Without a slot of 1 to 4 the error is logged, nothing is thrown, and the
// switch is built without the backplane ports (they would have no name).
TEST(UlvarethModel, NoSlotLeavesTheBackplanePortsOut) {
    struct Case {
        char const* name;
        HalSim::SimLopAnswer answer;
        bool silent;
    } const cases[] = {
        {"silence", {0, 0, {2}}, true},          {"two bytes", {0, 0, {2, 0}}, false},
        {"result 5", {0, 5, {2}}, false},        {"slot 5", {0, 0, {4}}, false},
        {"slot byte 255", {0, 0, {255}}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LopKit::Board b;
        // Each answer lacks a usable slot: no reply at all, two slot bytes, result 5, or slot
        // bytes 4 and 255. Every one must end in the same single error line.
        b.slotAnswer = c.answer;
        b.silentLop = c.silent;
        Outcome const o = LopKit::run<HalTest::UlvarethMgmtSwSvc>(b);
        BOARD_RAN(o);
        ASSERT_TRUE(o.built) << o.error;
        // The failure reaches only the log: the build still succeeds with no error text.
        EXPECT_EQ("", o.error);
        EXPECT_EQ(std::vector<std::string>{"UlvarethSwSvc init failure: Unknown slot"}, ulvarethErrors(o));
        EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"7.0", "nicmgmt_cpu"},
                                                                    {"8.0", "nicmgmt_int"},
                                                                    {"8.1", "nicmgmt_dps"},
                                                                    {"8.2", "nicmgmt_lop"},
                                                                    {"mgmt", "nicmgmt"}}),
                  ulvarethRows(*o.model));
        EXPECT_EQ(8u, o.model->pci().size());
        // The backplane NIC records are still made even though no interface names them, so the
        // count stays at eight.
        EXPECT_EQ(1u, o.model->pci().count("nicmgmt_bp3"));
    }
}

// Each slot owns four module ids; no module id and no slot stay as they
// are, and the sum wraps at 16 bits.
TEST(UlvarethModel, ModuleIdsByChassisSlot) {
    struct Case {
        uint16_t slot, modid, chassisWide;
    } const cases[] = {{0, 5, 5}, {3, 0, 0}, {1, 7, 7}, {4, 2, 14}, {3, 65535, 7}};
    Outcome const o =
        LopKit::run<Hal::UlvarethSwSvc>(LopKit::board(1), [&cases](Hal::UlvarethSwSvc& m, std::ostream& os) {
            for (Case const& c : cases) {
                os << m.adjustModid(c.slot, c.modid) << " ";
            }
        });
    BOARD_RAN(o);
    ASSERT_TRUE(o.built) << o.error;
    std::ostringstream want;
    for (Case const& c : cases) {
        want << c.chassisWide << " ";
    }
    EXPECT_EQ(want.str(), o.notes);
    // The plain base service is run here only for adjustModid and adds no switch, NIC or edge of
    // its own.
    EXPECT_TRUE(o.model->swmap().empty() && o.model->pci().empty() && o.model->swedges().empty())
        << "the base alone builds nothing";
}

}  // namespace
