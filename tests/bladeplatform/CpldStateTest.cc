/*
 * Tests the platform service's view of the chassis CPLD. The alive-slot list is built from cached
 * host records plus the blade's own slot, and the full CPLD record is copied. Other cases cover
 * refusal when the CAN id gives an impossible slot, warnings when CAN id and CPLD disagree, and
 * decodeCpld's layouts by revision, including short and random blocks. The fixture places the
 * blade in slot 3 of a 4-slot chassis with CPLD revision 18 and r9 0x0A. setCpld changes the block
 * the next read sees.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "BladePlatformFixture.h"

namespace {

using namespace BladePlatformTest;
using Hal::ChassisCpldInfo;
using Hal::VoltranePlatformSvc;
typedef std::vector<uint16_t> Slots;

class CpldState : public ServiceFixture<> {};

TEST_F(CpldState, AliveSlotsFollowTheHostsRecordsWithinTheChassis) {
    // The 99 shows the list is replaced, not appended to.
    Slots slots = {99};
    // No records seen yet: false, but the list still holds the blade's own slot 3.
    EXPECT_FALSE(svc->getAliveSlots(slots));
    EXPECT_EQ(Slots({3}), slots);

    // Index i stands for slot i + 1, so indexes 0 and 1 add slots 1 and 2.
    svc->cacheSlotStatus(0, true);
    svc->cacheSlotStatus(1, true);
    EXPECT_TRUE(svc->getAliveSlots(slots));
    EXPECT_EQ(Slots({1, 2, 3}), slots);

    // Slot 5 lies outside the 4-slot chassis; an index past the flags is
    // ignored.
    svc->cacheSlotStatus(4, true);
    svc->cacheSlotStatus(8, true);
    svc->cacheSlotStatus(0xFFFFFFFF, true);
    // Clearing index 1 drops slot 2; slot 5 at index 4 stays out of the 4-slot chassis.
    svc->cacheSlotStatus(1, false);
    EXPECT_TRUE(svc->getAliveSlots(slots));
    EXPECT_EQ(Slots({1, 3}), slots);

    // Index 0 marks the records as seen whatever it says.
    svc->cacheSlotStatus(0, false);
    EXPECT_TRUE(svc->getAliveSlots(slots));
    EXPECT_EQ(Slots({3}), slots);
}

TEST_F(CpldState, RecordIsCopiedWholeAfterTheRefresh) {
    // r10 = 0x03, r11 = 0xC0 and card_pres_a 0x0C. The expected fields are the decoded values, and
    // aliveSlots comes along in the same record.
    setCpld(cpldBlock(36, 0x0A, {0x03, 0xC0, 0x00, 0x00, 0x00}, 0x0C));
    ChassisCpldInfo info;
    svc->getChassisCpldInfo(info);
    EXPECT_EQ(36, info.cpld_rev);
    EXPECT_EQ(3, info.slot_id);
    EXPECT_EQ(1, info.chas_id);
    EXPECT_EQ(0x0C, info.card_pres_a);
    EXPECT_EQ(1, info.qbrx_timeout);
    EXPECT_EQ(1, info.pwr_mode);
    EXPECT_EQ(3, info.wdt_count);
    EXPECT_EQ(Slots({3}), info.aliveSlots);
}

TEST_F(CpldState, BadSlotFromTheCanIdThrowsBeforeAnyCpldRequest) {
    // Nothing is read and the list is left as it was when the slot is bad.
    reopen(32);  // slot 9
    std::size_t before = cpldReads();
    Slots slots = {7};
    EXPECT_EQ("VoltranePlatformSvc: Bad local slotId read ",
              thrownText<Hal::DevIOErr>([&] { svc->getAliveSlots(slots); }));
    EXPECT_EQ(Slots({7}), slots);
    EXPECT_EQ(before, cpldReads());
}

TEST_F(CpldState, OddChassisSizeIsWarnedAndCountsEightSlots) {
    // r9 0x12 against the fixture's 0x0A: bits 3 and 4 change chassis id 1 to 2, and the low bits
    // still give slot 3.
    setCpld(cpldBlock(18, 0x12));  // chassis id 2, slot id 3
    svc->cacheSlotStatus(6, true);
    Slots slots;
    svc->getAliveSlots(slots);
    // Index 6 is slot 7, counted as inside the chassis here, but the reported total stays 4.
    EXPECT_EQ(Slots({3, 7}), slots);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "Unexpected totalSlots=2 read"));
    EXPECT_EQ(4, svc->getChassisTotalSlots());
}

TEST_F(CpldState, MismatchesAreWarnedAndTheCanSlotStays) {
    // r9 0x0D: low three bits 5 give slot 6. card_pres_a 0 clears the own host-on bits.
    setCpld(cpldBlock(18, 0x0D, {}, 0x00));  // slot id 6, own host-on bits clear
    Slots slots;
    svc->getAliveSlots(slots);
    // The slot from the CAN id (3) is kept and the mismatches are only warned.
    EXPECT_EQ(Slots({3}), slots);
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "Unexpected slotId=6 read"));
    EXPECT_TRUE(log.has(Hal::LOG_LVL_WARNING, "Unexpected own HostOn state read"));
}

TEST_F(CpldState, OwnSlotBeyondAFourSlotChassisIsNotAlive) {
    // The blade itself lies outside the 4-slot chassis, so even its own slot is left out.
    reopen(21);  // slot 6
    Slots slots;
    svc->getAliveSlots(slots);
    EXPECT_TRUE(slots.empty());
}

// Each case decodes a register block into a fresh record and checks the fields.
TEST(CpldDecode, LayoutsAndCountersByRevision) {
    struct Case {
        const char* name;
        Bytes regs;
        void (*check)(const ChassisCpldInfo&);
    } const cases[] = {
        {"rev 17: older layout",
         {0x01, 0x5A, 0x02, 0x30, 0x47, 0x09, 0xE5, 0x07, 17, 0x6A},
         [](const ChassisCpldInfo& c) {
             // Revision 17 takes card_pres_b from r2 and not r1, unlike revision 18 with the same
             // bytes.
             EXPECT_EQ(0x01, c.card_pres_a);
             EXPECT_EQ(0x02, c.card_pres_b);
             EXPECT_EQ(0x57, c.pwr_pres);
             EXPECT_EQ(0xA9, c.pwr_good);
             EXPECT_EQ(0x34, c.pwr_stat);
             EXPECT_EQ(0, c.reg5);
             EXPECT_EQ(0x05, c.board_id);
             EXPECT_EQ(7, c.board_rev);
             EXPECT_EQ(3, c.reg7_bits);
             EXPECT_EQ(11, c.slot_id);
             EXPECT_EQ(2, c.chas_id);
             EXPECT_EQ(0, c.chas_rev);
         }},
        {"rev 18: newer layout",
         {0x01, 0x5A, 0x02, 0x30, 0x47, 0x09, 0xE5, 0x07, 18, 0x6A},
         [](const ChassisCpldInfo& c) {
             EXPECT_EQ(0x5A, c.card_pres_b);
             EXPECT_EQ(0x02, c.pwr_pres);
             EXPECT_EQ(0x30, c.pwr_good);
             EXPECT_EQ(0x47, c.pwr_stat);
             EXPECT_EQ(0x09, c.reg5);
             EXPECT_EQ(0x05, c.board_id);
             EXPECT_EQ(0x0E, c.board_rev);
             EXPECT_EQ(3, c.slot_id);
             EXPECT_EQ(1, c.chas_id);
             EXPECT_EQ(3, c.chas_rev);
         }},
        {"rev 35 leaves the counters", cpldBlock(35, 0x0A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         [](const ChassisCpldInfo& c) {
             // Revision 35 leaves the counters at 0 even with all bits set, while revision 36
             // decodes them.
             EXPECT_EQ(0, c.qbrx_timeout);
             EXPECT_EQ(0, c.wdt_count);
             EXPECT_EQ(0, c.bd_rst_count);
         }},
        {"r10 = 0x03", cpldBlock(36, 0x0A, {0x03}),
         [](const ChassisCpldInfo& c) {
             EXPECT_EQ(1, c.qbrx_timeout);
             EXPECT_EQ(1, c.pwr_mode);
             EXPECT_EQ(0, c.thermtrip_count);
         }},
        {"r10 = 0x01", cpldBlock(36, 0x0A, {0x01}),
         [](const ChassisCpldInfo& c) {
             EXPECT_EQ(1, c.qbrx_timeout);
             EXPECT_EQ(0, c.pwr_mode);
         }},
        // B = 0b 1011 1001 1000 0111 0110 0101 0100 0011 0010 0001 11
        {"every counter", cpldBlock(36, 0x0A, {0x87, 0x50, 0x76, 0x98, 0xFB}),
         [](const ChassisCpldInfo& c) {
             EXPECT_EQ(1, c.qbrx_timeout);
             EXPECT_EQ(1, c.pwr_mode);
             EXPECT_EQ(1, c.thermtrip_count);
             EXPECT_EQ(2, c.qbrx_done_count);
             EXPECT_EQ(4, c.kbrc_count);
             EXPECT_EQ(9, c.wdt_count);
             EXPECT_EQ(0xD, c.pic2_count);
             EXPECT_EQ(1, c.pic1_count);
             EXPECT_EQ(6, c.sr_count);
             EXPECT_EQ(0x2E, c.bd_rst_count);
         }},
        {"short block keeps what it lacks",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 36},
         [](const ChassisCpldInfo& c) {
             // A 9-byte block has r8 but no r9, so the revision is taken and slot_id stays 0.
             EXPECT_EQ(36, c.cpld_rev);
             EXPECT_EQ(0x07, c.board_id);
             EXPECT_EQ(0, c.slot_id);
             EXPECT_EQ(0, c.wdt_count);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChassisCpldInfo info;
        VoltranePlatformSvc::decodeCpld(c.regs, info);
        c.check(info);
    }
}

// Random blocks of every length up to 16 and random revisions decode
// without reading past the block (the sanitizer build watches).
TEST(CpldDecode, RandomShortBlocksStayInside) {
    // Fixed seed, so every run sees the same blocks.
    std::mt19937 gen(44);
    for (int i = 0; i < 2000; ++i) {
        Bytes regs(gen() % 17);
        for (auto& b : regs) {
            b = static_cast<uint8_t>(gen());
        }
        ChassisCpldInfo info;
        VoltranePlatformSvc::decodeCpld(Bytes(regs.begin(), regs.end()), info);
        // A block of 8 bytes or fewer lacks r8, so cpld_rev keeps its default of 0.
        if (regs.size() <= 8) {
            EXPECT_EQ(0, info.cpld_rev);
        }
    }
}

}  // namespace
