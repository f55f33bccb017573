/*
 * Tests getHwVerInfo's inventory. Entries are appended after any already present, in a fixed
 * order: PICs, CPLD, boards, CPUs. PIC firmware and bootloader versions are formatted from
 * setVersion, and board attributes come from the SEEPROM header and items. An 8-slot chassis adds
 * a second fan PIC. On failure, a PIC that can't answer reads "unknown", a failed CPLD step is
 * warned and skipped, and an unreadable fan tray SEEPROM throws after the mezzanine entry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BladePlatformFixture.h"

namespace {

using namespace BladePlatformTest;
using Hal::HwVerInfo;
typedef std::map<std::string, std::string> Versions;

// The annunciator PIC's id when it answers on bus 1.
const uint8_t kAnnunBus1 = 0x54;

// A 4-slot chassis without a second CAN bus: the annunciator answers on bus
// 1, every PIC tells the versions 1.05 and 0.02, every board SEEPROM holds
// board type 258, revision 10 and its items.
class Inventory : public ServiceFixture<> {
protected:
    void SetUp() override {
        ServiceFixture<>::SetUp();
        for (uint8_t id : {kOwn, kSpr, kAnnunBus1, kFanPic}) {
            // {5, 1, 2, 0} is shown as firmware "1.05" and bootloader "0.02". Likewise {10, 3, 9,
            // 0} gives "3.10" and "0.09".
            sim->pic(1, id).setVersion({5, 1, 2, 0});
        }
        SimSegmentHeader h;
        h.boardType = 258;
        h.revision = 10;
        std::vector<SimSeepromField> items = {
            {0x0100, {0x34, 0x12}}, {0x0103, text("ASN-1")}, {0x0104, text("400-77")}};
        // One segment loaded into the main board (0xA6), mezzanine (0xA2) and annunciator (0xA4)
        // SEEPROMs.
        segment = SimChassisCan::segment(h, items);
        load(1, kOwn, 0xA6, 0, segment);
        load(1, kOwn, 0xA2, 0, segment);
        load(1, kAnnunBus1, 0xA4, 0, segment);
    }
    // Loaded only on request; without it the fan tray SEEPROM is blank and reading it throws.
    void withFanTray() { load(1, kFanPic, 0xA4, 0, segment); }

    static std::vector<std::string> names(const std::vector<HwVerInfo::Device>& out) {
        std::vector<std::string> n;
        for (const auto& d : out) {
            n.push_back(d.name);
        }
        return n;
    }

    Bytes segment;
};

TEST_F(Inventory, RecordsInOrderWithTheirVersions) {
    withFanTray();
    // An entry already present stays first, and the inventory follows it.
    std::vector<HwVerInfo::Device> out(1);
    out[0].name = "earlier";
    svc->getHwVerInfo(out);
    ASSERT_EQ((std::vector<std::string>{"earlier", "hostpic1", "hostpic2", "sprpic", "annunpic1", "annunpic2",
                                        "fanpic", "cpld", "mainboard", "mezzboard", "fantray", "annunciator",
                                        "cpus"}),
              names(out));
    const Versions pic = {{"Firmware version", "1.05"}, {"Bootloader version", "0.02"}};
    const Versions absent = {{"Firmware version", "not present"}, {"Bootloader version", "not present"}};
    // hostpic1, sprpic, annunpic1 and fanpic have simulated PICs.
    for (int i : {1, 3, 4, 6}) {
        EXPECT_EQ(pic, out[i].attributes) << out[i].name;
        EXPECT_EQ(4u, out[i].kind);
        EXPECT_EQ("Norv CAN PIC", out[i].description);
    }
    // hostpic2 and annunpic2 get "not present" because no PIC for them is set up here.
    EXPECT_EQ(absent, out[2].attributes);
    EXPECT_EQ(absent, out[5].attributes);
    // 0x12 is the fixture's CPLD revision 18.
    EXPECT_EQ((Versions{{"version", "0x12"}}), out[7].attributes);
    EXPECT_EQ("Norv CPLD", out[7].description);
    // Board type 258 is shown as 0x102 and revision 10 as 0xa.
    const Versions board = {{"Board type", "0x102"},
                            {"Revision", "0xa"},
                            {"Assembly serial", "ASN-1"},
                            {"PCN level", "0x1234"},
                            {"Level 400 part", "400-77"}};
    Versions fan = board;
    // The fan tray entry lacks the 400-level part although its SEEPROM holds that item.
    fan.erase("Level 400 part");
    EXPECT_EQ(board, out[8].attributes);
    EXPECT_EQ(board, out[9].attributes);
    EXPECT_EQ(fan, out[10].attributes);
    EXPECT_EQ(board, out[11].attributes);
    EXPECT_EQ((std::vector<unsigned>{7, 6, 5, 5}),
              (std::vector<unsigned>{out[8].kind, out[9].kind, out[10].kind, out[11].kind}));
    EXPECT_EQ("Norv", out[10].description);
}

TEST_F(Inventory, EightSlotChassisWithBus2AsksEveryPic) {
    withFanTray();
    // Chassis id 0 means 8 slots, which adds fanpic2, answered by PIC 68 on bus 1.
    setCpld(cpldBlock(18, 0x02));  // chassis id 0: 8 slots
    sim->pic(2, 0x50).setVersion({7, 2, 0, 1});
    sim->pic(2, kOwn).setVersion({10, 3, 9, 0});
    sim->pic(1, 68).setVersion({5, 1, 2, 0});
    SimSegmentHeader h;
    load(2, 0x50, 0xA4, 0, SimChassisCan::segment(h, {}));
    std::vector<HwVerInfo::Device> out;
    svc->getHwVerInfo(out);
    ASSERT_EQ((std::vector<std::string>{"hostpic1", "hostpic2", "sprpic", "annunpic1", "annunpic2", "fanpic",
                                        "fanpic2", "cpld", "mainboard", "mezzboard", "fantray", "annunciator",
                                        "cpus"}),
              names(out));
    EXPECT_EQ((Versions{{"Firmware version", "3.10"}, {"Bootloader version", "0.09"}}), out[1].attributes);
    EXPECT_EQ((Versions{{"Firmware version", "2.07"}, {"Bootloader version", "1.00"}}), out[4].attributes);
    EXPECT_EQ("1.05", out[6].attributes.at("Firmware version"));
}

TEST_F(Inventory, PicThatCannotAnswerReadsUnknown) {
    struct Case {
        const char* name;
        void (*fault)(HalSim::SimCanPic&, HalSim::SimCanDaemon&);
    } const cases[] = {
        {"silent", [](HalSim::SimCanPic& p, HalSim::SimCanDaemon&) { p.setMute(true); }},
        {"error status", [](HalSim::SimCanPic& p, HalSim::SimCanDaemon&) { p.setError(3); }},
        {"short reply",
         [](HalSim::SimCanPic&, HalSim::SimCanDaemon& d) {
             HalSim::SimCanFaults f;
             // Replies are cut to 8 bytes.
             f.cutTo = 8;
             d.setFaults(f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalSim::SimCanPic& fan = sim->pic(1, kFanPic);
        c.fault(fan, daemon);
        log.clear();
        std::string fw, boot;
        svc->queryCanFwVer(kFanPic, 1, "fanpic", fw, boot);
        // Faults are undone before the checks, so a failed expectation can't leak into the next
        // case.
        fan.setMute(false);
        fan.setError(0);
        daemon.setFaults(HalSim::SimCanFaults());
        EXPECT_EQ("unknown", fw);
        EXPECT_EQ("unknown", boot);
        EXPECT_TRUE(log.has(Hal::LOG_LVL_ERR, "PIC communication failed - fanpic get version error:"));
    }
}

TEST_F(Inventory, FailedCpldStepIsWarnedAndSkipped) {
    // A service whose slot lookup gives a slot the CPLD cannot have.
    struct Slot9 : Hal::VoltranePlatformSvc {
        using Hal::VoltranePlatformSvc::VoltranePlatformSvc;
        // Slot 9 makes the CPLD step throw "Bad local slotId".
        uint16_t getChassisSlotId() override { return 9; }
    };
    withFanTray();
    svc.reset();
    Slot9 slot9(devices());
    std::vector<HwVerInfo::Device> out;
    slot9.getHwVerInfo(out);
    std::vector<std::string> n = names(out);
    // The 12 entries without the cpld one: it falls between fanpic and mainboard.
    ASSERT_EQ(11u, n.size());
    EXPECT_EQ("fanpic", n[5]);
    EXPECT_EQ("mainboard", n[6]);
    EXPECT_TRUE(
        log.has(Hal::LOG_LVL_WARNING, "getHwVerInfo exception: VoltranePlatformSvc: Bad local slotId read "));
}

TEST_F(Inventory, UnreadableFanTrayEndsTheInventoryAfterTheMezzanine) {
    std::vector<HwVerInfo::Device> out;
    // The fan tray SEEPROM is blank, so the call throws.
    EXPECT_NE("", thrownText<Hal::DevIOErr>([&] { svc->getHwVerInfo(out); }));
    ASSERT_FALSE(out.empty());
    // The entries added before the throw stay: six PICs, cpld, mainboard and mezzboard.
    EXPECT_EQ(9u, out.size());
    EXPECT_EQ("mezzboard", out.back().name);
}

}  // namespace
