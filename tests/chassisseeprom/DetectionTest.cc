/*
 * Drives VoltraneSeeprom over a simulated chassis CAN bus through the shared fixture's sim,
 * seeprom, log and restart. The tests cover the order in which the annunciator PIC is probed and
 * which device supplies the chassis record for 8 and 4 slots. They also cover falling back to
 * annunciator storage when the CPLD can't be read, re-probing after a failed detection, and
 * reading register data by number. Device images are loaded as segments and their read counts are
 * checked.
 */
#include <string>
#include <vector>

#include "ChassisFixture.h"

namespace {

using namespace ChassisTest;
using HalSim::SimChassisCan;

// Builds a segment image with the given board type and fields, a fixed base MAC and pool exponent
// 6.
Bytes segment(uint16_t type, const std::vector<SimSeepromField>& fields) {
    SimSegmentHeader h;
    h.boardType = type;
    h.baseMac = {2, 4, 6, 8, 10, 12};
    h.poolExp = 6;
    return SimChassisCan::segment(h, fields);
}

class Detection : public Fixture {};

TEST_F(Detection, AnnunciatorOnlyOnBus1At54) {
    struct Case {
        unsigned slots;
        uint8_t chassisDevice;
    } const cases[] = {{8, 0xA0}, {4, 0xA4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slots);
        // A fresh service per case, so detection runs again and logs its one "Detecting" line.
        restart();
        sim->setSlots(c.slots);
        auto& annun = sim->image(1, 0x54, 0xA4);
        annun.load(0, segment(0x0A0A, {{0x0103, text("ANN")}}));
        sim->image(1, 0x54, 0xA0).load(0, segment(0x0C0C, {{0x0102, text("CHASSIS-8")}}));
        EXPECT_FALSE(seeprom->hasCan2());
        EXPECT_EQ(0x54, seeprom->getCan2Id());
        EXPECT_EQ((std::vector<std::string>{"Detecting Chassis SEEPROM",
                                            "Annunciator SEEPROM device found on CAN 1 addr: 0x54"}),
                  log.with(Hal::LOG_LVL_INFO));

        Record chassis, annunRec;
        seeprom->getChassisSeeprom(chassis);
        seeprom->getAnnunciatorSeeprom(annunRec);
        EXPECT_EQ(0x0A0A, annunRec.boardType);
        if (c.chassisDevice == 0xA0) {
            EXPECT_EQ(0x0C0C, chassis.boardType);
            EXPECT_EQ(text("CHASSIS-8"), chassis.fields[0x0102]);
        } else {
            // The chassis shares the annunciator's record, read once.
            EXPECT_EQ(0x0A0A, chassis.boardType);
            // The annunciator image shows two reads in all, the same count 0xA0 shows when it is
            // used, so the shared record is not fetched a second time.
            EXPECT_EQ(2u, annun.reads());
        }
        EXPECT_EQ(c.chassisDevice == 0xA0 ? 2u : 0u, sim->image(1, 0x54, 0xA0).reads());
        // Several getters were called, yet detection ran only once for this service.
        EXPECT_EQ(1u, log.with(Hal::LOG_LVL_INFO, "Detecting").size());
    }
}

// Bus 2 at 0x50 is preferred and alone gives hasCan2 true, then bus 1 at 0x54, then bus 1 at 0x50.
TEST_F(Detection, ChoiceOrderOfTheAnnunciatorPic) {
    struct Case {
        const char* name;
        bool bus2At50, bus1At54, bus1At50;
        uint16_t id;
        bool can2;
    } const cases[] = {
        {"all answer", true, true, true, 0x50, true},
        {"bus 1 only", false, true, true, 0x54, false},
        {"bus 1 at 0x50 only", false, false, true, 0x50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        sim->setAbsent(2, 0x50, !c.bus2At50);
        sim->setAbsent(1, 0x54, !c.bus1At54);
        sim->setAbsent(1, 0x50, !c.bus1At50);
        EXPECT_EQ(c.can2, seeprom->hasCan2());
        EXPECT_EQ(c.id, seeprom->getCan2Id());
    }
}

TEST_F(Detection, NoAnswerThrowsAndProbesAgain) {
    const std::string error =
        "VoltraneSeeprom: invalid primary and secondary Annunciator segments device not found\n";
    EXPECT_EQ(error, thrownText<Hal::CritDevErr>([&] { seeprom->hasCan2(); }));
    EXPECT_EQ(error, thrownText<Hal::CritDevErr>([&] { seeprom->getCan2Id(); }));
    Record rec;
    EXPECT_EQ(error, thrownText<Hal::CritDevErr>([&] { seeprom->getChassisSeeprom(rec); }));
    // Each failed call probes anew: three calls give three "Detecting" lines and nine failed
    // pings, three per probe.
    EXPECT_EQ(3u, log.with(Hal::LOG_LVL_INFO, "Detecting Chassis SEEPROM").size());
    EXPECT_EQ(9u, log.with(Hal::LOG_LVL_DEBUG, "Failed to ping can bus ").size());

    sim->pic(2, 0x50);  // the annunciator PIC comes up
    EXPECT_EQ(0x50, seeprom->getCan2Id());
    // The next call detects with a single ping to the new PIC.
    EXPECT_EQ(1u, SimChassisCan::count(sim->pic(2, 0x50), SimChassisCan::kPing));
}

TEST_F(Detection, UnreadableCpldFallsBackToTheAnnunciatorSeeprom) {
    // With the chassis type unknown, the chassis record comes from the annunciator's 0xA4 device
    // on bus 2 at 0x50, and one warning is logged.
    sim->setCpldUnreadable(true);
    sim->image(2, 0x50, 0xA4).load(0, segment(0x0A0A, {{0x0102, text("CH-ANN")}}));
    Record rec;
    seeprom->getChassisSeeprom(rec);
    EXPECT_EQ(text("CH-ANN"), rec.fields[0x0102]);
    EXPECT_EQ((std::vector<std::string>{
                  "Failed to distinguish P4/P8 chassis type  - default to using annunciator storage"}),
              log.with(Hal::LOG_LVL_WARNING));
}

TEST_F(Detection, RegisterData) {
    sim->image(1, kOwn, 0xA6).load(0, segment(0x0101, {{0x0101, text("MB-ID-7")}}));
    auto& chassis = sim->image(2, 0x50, 0xA0);
    chassis.load(0, segment(0x0C0C, {{0x0102, text("CHASSIS-ID")}}));
    std::vector<uint8_t> out = {0xEE};
    // Register 3 is tag 0x0101 from this board's 0xA6 image on bus 1 at kOwn, appended after the
    // 0xEE already in out.
    seeprom->getEepromRegisterData(3, out);
    EXPECT_EQ(Bytes({0xEE, 'M', 'B', '-', 'I', 'D', '-', '7'}), out);
    out.clear();
    // Register 12 is tag 0x0102 from the chassis device 0xA0 on bus 2 at 0x50.
    seeprom->getEepromRegisterData(12, out);
    EXPECT_EQ(text("CHASSIS-ID"), out);

    struct Case {
        int reg;
        const char* detail;
    } const cases[] = {
        {0, "Register name:0 not supported!\n"},
        {11, "Register name:11 not supported!\n"},
        {13, "Invalid Register name:13\n"},
        {-1, "Invalid Register name:-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reg);
        // Registers 0 and 11 are reported as unsupported, 13 and -1 as invalid, and out must stay
        // unchanged on every error.
        out.assign(2, 1);
        EXPECT_EQ(std::string("VoltraneSeeprom: Register invalid, not found or supported ") + c.detail,
                  thrownText<Hal::DevIOErr>([&] { seeprom->getEepromRegisterData(c.reg, out); }));
        EXPECT_EQ(Bytes(2, 1), out);
    }
}

TEST_F(Detection, RegisterOfAMissingTag) {
    sim->image(2, 0x50, 0xA0).load(0, segment(0x0C0C, {{0x0103, text("ASN")}}));
    std::vector<uint8_t> out;
    // The segment holds only tag 0x0103, so register 12's tag is absent; the expected text has no
    // space before "Can".
    EXPECT_EQ("VoltraneSeeprom: Register invalid, not found or supported Register: 12Can not find\n",
              thrownText<Hal::DevIOErr>([&] { seeprom->getEepromRegisterData(12, out); }));
}

}  // namespace
