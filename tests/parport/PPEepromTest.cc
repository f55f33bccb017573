/*
 * Drives the parallel-port EEPROM reader and its CPLD register device against a simulated hardware
 * backend, with both simulated EEPROM chips preloaded so every expected word can be computed. The
 * fixture builds its members in declaration order: the backend first, then the CPLD device, then
 * the EEPROM device on top of it. The tests check the EPP port sequence for register access, how
 * byte addresses map to chip and word, and the byte order and size rules of buffer reads. They
 * also check that range errors come before any port or clock activity, that writes are refused,
 * and that construction fails when port permission is denied.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "Thrown.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "dev/pport/PPEepromDev.h"
#include "dev/pport/PPortCpldDev.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Hal::Hw::SimMicrowireEeprom;

// The CPLD at 0x278 with both EEPROMs filled: word i of chip c holds
// 0x1000 * (c + 1) + i * 0x0101 (bits 5-7 of register 5 set, to be kept).
class PPEepromTest : public ::testing::Test {
protected:
    // Declared first so it is built before cpld and eeprom, since members are built in declaration
    // order; moving it down would build the devices before the simulator exists.
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimEppCpld& board = hw.sim().parport().cpld();
    Hal::PPortCpldDev cpld;
    // Built from cpld, so it must stay declared after it.
    Hal::PPEepromDev eeprom{cpld};

    PPEepromTest() {
        for (unsigned chip = 0; chip < 2; ++chip) {
            for (unsigned i = 0; i < 256; ++i) {
                // Example: chip 1, word 0xA4 gets 0x2000 + 0xA4A4 = 0xC4A4; for high words the sum
                // passes 16 bits and the cast truncates it.
                board.eeprom(chip).setWord(i, static_cast<uint16_t>(0x1000 * (chip + 1) + i * 0x0101));
            }
        }
        // Bits 5-7 of register 5 start set so the word-read test can show that EEPROM access
        // leaves them untouched.
        board.setReg(5, 0xE0);
    }
    // Same formula as the fill, truncated the same way: chip 1, word 0xFD is 0x2000 + 0xFDFD =
    // 0x11DFD, kept as 0x1DFD.
    static uint16_t wordOf(unsigned chip, unsigned i) {
        return static_cast<uint16_t>(0x1000 * (chip + 1) + i * 0x0101);
    }
    // Total clock count over both chips; zero shows that no EEPROM traffic took place.
    unsigned clocks() { return board.eeprom(0).clocks() + board.eeprom(1).clocks(); }
};

TEST_F(PPEepromTest, CpldRegistersThroughTheEppPorts) {
    // The simulated port grant is checked at its upper edge: 0x3FE is granted, 0x3FF is not.
    EXPECT_TRUE(hw.sim().ports().granted(0x3FE));
    EXPECT_FALSE(hw.sim().ports().granted(0x3FF));
    EXPECT_EQ(0u, cpld.begin());
    EXPECT_EQ(7u, cpld.end());

    // Control starts with every bit set so the read's setup shows which bits it keeps and which it
    // forces.
    board.setControl(0xFF);
    cpld.write(3, 0x5A);
    EXPECT_EQ(0x5A, board.reg(3));
    board.setReg(6, 0xC3);
    EXPECT_EQ(0xC3u, cpld.read(6));
    // 0xFF & 0xD0 = 0xD0, then OR 0x04 gives 0xD4.
    EXPECT_EQ((0xFF & 0xD0) | 0x04, board.control());  // EPP set up before the access

    // The accesses in order: control read and set, address, data.
    std::vector<Hal::Hw::PortAccess> t = hw.sim().ports().trace();
    // The write takes two accesses (address out to 0x27B, data out to 0x27C). The read takes four:
    // control at 0x27A read and rewritten, then address out and data in.
    ASSERT_EQ(6u, t.size());
    unsigned const ports[] = {0x27B, 0x27C, 0x27A, 0x27A, 0x27B, 0x27C};
    bool const outs[] = {true, true, false, true, true, false};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(ports[i], t[i].port) << i;
        EXPECT_EQ(outs[i], t[i].out) << i;
    }
}

TEST_F(PPEepromTest, WordReadsSelectTheChipAndSendTheLowAddressBits) {
    struct Case {
        uint32_t address;
        unsigned chip, word;
    } const cases[] = {
        {0x148, 0, 0xA4}, {0x149, 0, 0xA4}, {0x000, 0, 0x00}, {0x1FA, 0, 0xFD},
        {0x200, 1, 0x00}, {0x3FB, 1, 0xFD}, {0x2AA, 1, 0x55},
    };
    // Byte addresses: bit 9 picks the chip and bits 8-1 the word. So 0x148 and 0x149 both read
    // word 0xA4, and 0x3FB reads chip 1 word (0x3FB - 0x200) >> 1 = 0xFD.
    for (Case const& c : cases) {
        size_t before = board.eeprom(c.chip).commands().size();
        size_t otherBefore = board.eeprom(1 - c.chip).commands().size();
        EXPECT_EQ(wordOf(c.chip, c.word), eeprom.read(c.address)) << std::hex << c.address;
        auto const& cmds = board.eeprom(c.chip).commands();
        // Each word read sends exactly one command, opcode 2 with the word index as address, and
        // the other chip sees none.
        ASSERT_EQ(before + 1, cmds.size());
        EXPECT_EQ(2u, cmds.back().opcode);
        EXPECT_EQ(c.word, cmds.back().address);
        EXPECT_EQ(otherBefore, board.eeprom(1 - c.chip).commands().size());
        // Left deselected with data-in and the clock low, the upper bits kept.
        EXPECT_EQ(0xE0, board.reg(5) & 0xFE) << std::hex << c.address;
    }
}

TEST_F(PPEepromTest, ByteReadsAppendLowByteFirst) {
    Bytes bytes;
    // The return value is the buffer's size after appending, not the count added: 6 here, 10 below
    // where four bytes were already held.
    EXPECT_EQ(6, eeprom.read(bytes, 0x10, 6));
    Bytes want;
    // Byte address 0x10 is word 0x08; six bytes cover words 0x08 to 0x0A, each low byte first.
    for (unsigned w = 0x08; w <= 0x0A; ++w) {
        want.push_back(static_cast<unsigned char>(wordOf(0, w) & 0xFF));
        want.push_back(static_cast<unsigned char>(wordOf(0, w) >> 8));
    }
    EXPECT_EQ(want, bytes);

    Bytes held = {1, 2, 3, 4};
    EXPECT_EQ(10, eeprom.read(held, 0x10, 6));
    EXPECT_EQ(want, Bytes(held.begin() + 4, held.end()));

    Bytes odd;
    // An odd length rounds up to whole words: asking for three bytes appends four.
    EXPECT_EQ(4, eeprom.read(odd, 0, 3));
    // A zero length reads nothing and returns the empty buffer's size, 0.
    EXPECT_EQ(0, eeprom.read(odd = {}, 0, 0));
}

// The message names the first refused word index, address >> 1: 0x1FC gives 254 and 0xFFFFFFFF
// gives 2147483647. Words 0xFE and 0xFF of either chip are refused. A buffer read fails if any
// word it covers is refused: 0x1F8 with 8 bytes spans words 252-255 and reports 254.
TEST_F(PPEepromTest, RangeErrorsComeBeforeAnyClock) {
    struct Case {
        uint32_t address;
        int length;  // 0: a word read
        char const* word;
    } const cases[] = {
        {0x1FC, 0, "254"},
        {0x1FE, 0, "255"},
        {0x3FC, 0, "510"},
        {0x400, 0, "512"},
        {0xFFFFFFFF, 0, "2147483647"},
        {0x1F8, 8, "254"},
        {0x3F0, 64, "510"},
    };
    for (Case const& c : cases) {
        Bytes bytes = {7};
        std::string msg = HalTest::errorText<Hal::DevIOErr>([&] {
            if (c.length == 0) {
                eeprom.read(c.address);
            } else {
                eeprom.read(bytes, c.address, c.length);
            }
        });
        EXPECT_EQ(std::string("PPort EEPROM: Range error:  invalid eeprom offset:") + c.word, msg);
        // A refused read leaves the caller's buffer as it was.
        EXPECT_EQ(Bytes{7}, bytes);
    }
    // No clock and no port access: the range check runs before the hardware is touched.
    EXPECT_EQ(0u, clocks());
    EXPECT_TRUE(hw.sim().ports().trace().empty());
}

TEST_F(PPEepromTest, WritesAreRefused) {
    // Both write forms are refused outright, with no port traffic.
    EXPECT_EQ("PPort EEPROM: Write Error ", HalTest::errorText<Hal::DevIOErr>([&] { eeprom.write(0x10, 0x1234); }));
    EXPECT_EQ("PPort EEPROM: Write Error ", HalTest::errorText<Hal::DevIOErr>([&] { eeprom.write(Bytes{1, 2}, 0x10); }));
    EXPECT_TRUE(hw.sim().ports().trace().empty());
}

TEST(PPortCpldAccess, RefusedPortAccessFailsBothDevices) {
    Hal::Hw::ScopedSimBackend hw;
    // Set before any device exists, so the CPLD constructor's port request fails.
    hw.sim().ports().refuseIoperm(EPERM);
    EXPECT_EQ("PPort Cpld: IO Access Error ", HalTest::errorText<Hal::DevIOErr>([] { Hal::PPortCpldDev dev; }));
    // Through the process's CPLD device, which is not made.
    EXPECT_EQ("PPort Cpld: IO Access Error ", HalTest::errorText<Hal::DevIOErr>([] { Hal::PPEepromDev dev; }));
}

}  // namespace
