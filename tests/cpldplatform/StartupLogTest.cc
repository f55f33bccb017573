/*
 * Tests logStartupInfo of the four services on the simulated CPLD. It covers the cause rows logged
 * for given register blocks, the clear image written back, the Pendrax-kind register dump and CMOS
 * counter walk, and what happens when reads, writes or the multiplexer fail. run() loads a block
 * through board(), makes a fresh service and clears the log before the call, so only that call's
 * service lines come back. image() then yields the bytes written from register 0 on. cleared()
 * computes the expected image from the family's masks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CpldBoard.h"
#include "FirmwareImage.h"
#include "dev/i2c/I2CMuxErr.h"
#include "dev/i2c/I2cCpldErr.h"
#include "svc/platform/CaldrixPlatformSvc.h"
#include "svc/platform/M637PlatformSvc.h"
#include "svc/platform/PendraxPlatformSvc.h"
#include "svc/platform/R651PlatformSvc.h"

namespace CpldTest {
namespace {

using namespace Hal;

typedef std::vector<std::string> Lines;

// Builds a line in svcLines' "<level> <source>: <text>" form. Table rows have an empty source, so
// the default gives "5 : text".
std::string line(int level, std::string const& text, std::string const& source = "") {
    return std::to_string(level) + " " + source + ": " + text;
}

// Registers 0 to 15: zeros with the given registers set.
Bytes regs(std::map<int, uint8_t> const& set, uint8_t fill = 0) {
    // Entries in set overwrite the fill. For example, regs({{11, 0x02}}) is 16 zeros with register
    // 11 = 0x02.
    Bytes out(16, fill);
    for (auto const& s : set) {
        out[size_t(s.first)] = s.second;
    }
    return out;
}

// The clear image of `block`: each register read ORed with its mask.
Bytes cleared(CpldFamily const& f, Bytes const& block) {
    Bytes out;
    // Only the first clearSize registers are included. With an all-zero block, the image is the
    // masks themselves.
    for (size_t r = 0; r < f.clearSize; ++r) {
        out.push_back(uint8_t(block[r] | f.clearMask[r]));
    }
    return out;
}

// Picks the service by the record's address. Any record that is not M637, Caldrix or Pendrax,
// including kR651Cpld, gets R651.
std::unique_ptr<PlatformSvc> make(CpldFamily const& f, ClusterDev& chassis) {
    if (&f == &kM637Cpld) {
        return std::make_unique<M637PlatformSvc>(chassis);
    }
    if (&f == &kCaldrixCpld) {
        return std::make_unique<CaldrixPlatformSvc>(chassis);
    }
    if (&f == &kPendraxCpld) {
        return std::make_unique<PendraxPlatformSvc>(chassis);
    }
    return std::make_unique<R651PlatformSvc>(chassis);
}

class StartupLog : public CpldBoard {
protected:
    // A BIOS area without a revision: build 0 for the counter walk.
    HalTest::PhysMemImage mem{root.file("/dev/mem")};

    // Runs the start-up log of `f`'s service on `block`.
    Lines run(CpldFamily const& f, Bytes const& block) {
        // board() loads the registers and forgets earlier accesses before the service exists. The
        // log is cleared after construction, so only logStartupInfo's lines are compared.
        board(f, block);
        auto svc = make(f, chassis(nullptr));
        log.clear();
        svc->logStartupInfo();
        return svcLines();
    }
};

// These expectations are shared by several cases below. An empty block logs kFanTray on M637 but
// nothing on Caldrix.
const std::string kSlot1 = line(4, "CPLD mezzanine slot1 power not good");
const std::string kFanTray = line(4, "Fan tray is not installed properly");
const Bytes kQuiet = regs({{11, 0x02}});  // fan tray seated

// Reading the cases: register 1 = 0x10 logs a fan error on M637 but nothing on Caldrix. Register
// 10 = 0x36 logs two mezzanine rows on both, naming slot0 on M637 and slot2 on Caldrix. 0x38 and
// 0x07 log none. On M637, register 11 = 0x01 logs the hot swap row plus kFanTray.
TEST_F(StartupLog, M637AndCaldrixCausesMezzanineAndFanTray) {
    struct {
        CpldFamily const* f;
        Bytes block;
        Lines lines;
    } const cases[] = {
        {&kM637Cpld, kQuiet, {}},
        {&kCaldrixCpld, regs({}), {}},
        {&kM637Cpld,
         regs({{1, 0x81}, {11, 0x02}}),
         {line(5, "CPLD indicates prior LUMO reset"),
          line(5, "CPLD indicates prior power-up or standby power well fault")}},
        {&kM637Cpld, regs({{1, 0x10}, {11, 0x02}}), {line(5, "CPLD indicates prior System fan error")}},
        {&kCaldrixCpld, regs({{1, 0x10}}), {}},
        {&kM637Cpld,
         regs({{2, 0x08}, {3, 0x10}, {4, 0x01}, {9, 0x04}, {11, 0x02}}),
         {line(4, "LUMO reset caused by an *** LUMO watchdog timeout ***"),
          line(4, "Host CPU subsystem reset caused by *** Super I/O watchdog timeout ***"),
          line(4, "System error caused by Host CPU(s) indicating thermal trip event"),
          line(5, "Host CPU subsystem power-off event caused by LUMO subsystem")}},
        {&kM637Cpld,
         regs({{10, 0x36}, {11, 0x02}}),
         {kSlot1, line(4, "CPLD mezzanine slot0 power not good")}},
        {&kCaldrixCpld, regs({{10, 0x36}}), {kSlot1, line(4, "CPLD mezzanine slot2 power not good")}},
        {&kM637Cpld, regs({{10, 0x38}, {11, 0x02}}), {}},
        {&kCaldrixCpld, regs({{10, 0x07}}), {}},
        {&kM637Cpld, regs({{11, 0x01}}), {line(4, "Fan tray hot swap failure found"), kFanTray}},
        {&kM637Cpld, regs({}), {kFanTray}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.f->className) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(c.lines, run(*c.f, c.block));
        // Registers 0 to 9 are written whether or not a cause was set, and
        // the causes read are clear afterwards.
        EXPECT_EQ(cleared(*c.f, c.block), image());
        // A clear write sets the masked bits, and the simulator then drops exactly those bits. For
        // example, 0x81 in register 1 ends as 0x81 & ~mask. Register 11 lies outside the ten-byte
        // image, so it keeps its value.
        for (size_t r = 0; r < 10; ++r) {
            EXPECT_EQ(c.block[r] & ~c.f->clearMask[r], cpld.get(uint8_t(r))) << r;
        }
        EXPECT_EQ(c.block[11], cpld.get(11));
    }
    // The acceptance images byte for byte.
    run(kM637Cpld, kQuiet);
    // The two images differ only in register 1: 0xD7 against 0xC7, which is bit 4. That is the
    // System fan error bit that M637 logs and Caldrix does not.
    EXPECT_EQ(Bytes({0x00, 0xD7, 0x1F, 0xBF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07}), image());
    run(kCaldrixCpld, kQuiet);
    EXPECT_EQ(Bytes({0x00, 0xC7, 0x1F, 0xBF, 0x03, 0x00, 0x00, 0x00, 0x00, 0x07}), image());
}

TEST_F(StartupLog, M637AndCaldrixFailedAccessEndsWithOneErrorLine) {
    std::string const m637 = "platform/M637PlatformSvc";
    // A register that does not answer, and a multiplexer that does not switch.
    EXPECT_EQ(Lines({line(3, "CPLD read/write failed : I2C CPLD read failure", m637)}),
              (cpld.failRead(0), run(kM637Cpld, regs({{1, 0x81}}))));
    // The read fails at register 0, before any write, so causes set in the block stay latched and
    // no table row is logged.
    EXPECT_TRUE(cpld.writes().empty());
    // Switches the register 0 failure off again so the later runs in this test read normally.
    cpld.failRead(0, false);

    bus.failTransfers(0x70, 1000);
    // When the multiplexer does not switch, the error line carries that exception's own what()
    // text after the same prefix, with the Caldrix source.
    EXPECT_EQ(Lines({line(3, std::string("CPLD read/write failed : ") + I2CMuxWrErr().what(),
                          "platform/CaldrixPlatformSvc")}),
              run(kCaldrixCpld, regs({{1, 0x81}})));
    EXPECT_TRUE(cpld.writes().empty());
    bus.failTransfers(0x70, 0);

    // A failed write comes after every line; the registers it did not reach
    // keep their causes.
    cpld.failWrite(3);
    EXPECT_EQ(Lines({line(5, "CPLD indicates prior LUMO reset"),
                     line(5, "Host CPU subsystem reset - PCI reset asserted"),
                     line(3, "CPLD read/write failed : I2C CPLD write failure", m637)}),
              run(kM637Cpld, regs({{1, 0x01}, {3, 0x01}, {11, 0x02}})));
    EXPECT_EQ(0x00, cpld.get(1));
    EXPECT_EQ(0x01, cpld.get(3));
}

TEST_F(StartupLog, CauseLatchedBetweenReadAndClearIsClearedUnlogged) {
    // The clear rewrites what was read with the masks ORed in, so a cause
    // that latches in between is gone without a line, on both kinds of
    // board.
    for (CpldFamily const* f : {&kM637Cpld, &kPendraxCpld}) {
        SCOPED_TRACE(f->className);
        // The hook runs after the block's last register is read and latches bit 0 of register 1,
        // the prior LUMO reset bit. The clear then writes the value read (0) ORed with the mask,
        // which drops that bit although no row was logged for it.
        cpld.afterRead(uint8_t(f->blockSize - 1), [](Hw::SimI2cCpld& c) { c.latch(1, 0x01); });
        Lines lines = run(*f, kQuiet);
        for (auto const& l : lines) {
            EXPECT_EQ(std::string::npos, l.find("LUMO reset")) << l;
        }
        EXPECT_EQ(0x00, cpld.get(1));
    }
}

std::string dump(int reg, char const* value) {
    // Dump lines have level 7 and the Pendrax source. The value is written as two lowercase hex
    // digits, such as "a0" or "05".
    return line(7, "CPLD register " + std::to_string(reg) + ": 0x" + value, "platform/PendraxPlatformSvc");
}

// The table lines of a Pendrax-kind run, the register dump checked and
// taken off.
Lines tableLines(Lines const& all, size_t registers) {
    Lines out;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i < registers) {
            // The first `registers` lines must be the dump for registers 0, 1 and so on in order.
            // The check at the end fails a log too short to hold them.
            EXPECT_EQ(
                0u, all[i].find("7 platform/PendraxPlatformSvc: CPLD register " + std::to_string(i) + ": 0x"))
                << all[i];
        } else {
            out.push_back(all[i]);
        }
    }
    EXPECT_LE(registers, all.size());
    return out;
}

TEST_F(StartupLog, PendraxAndR651DumpGateAndClear) {
    std::string const sysErr = line(5, "CPLD indicates prior System error");
    std::string const dcdc = line(4, "System error caused by DC-DC converter power output suspect");
    struct {
        CpldFamily const* f;
        Bytes block;
        Lines lines;
    } const cases[] = {
        {&kPendraxCpld, regs({}), {}},
        {&kPendraxCpld,
         regs({{1, 0x04}, {4, 0x01}}),
         {sysErr, line(4, "System error caused by Host CPU(s) indicating thermal trip event")}},
        {&kPendraxCpld, regs({{4, 0x01}}), {}},
        {&kPendraxCpld,
         regs({{10, 0xFF}, {4, 0x01}, {1, 0x04}}),
         {sysErr, line(4, "System error caused by Host CPU(s) indicating thermal trip event")}},
        {&kPendraxCpld,
         regs({{2, 0x0F}}),
         {line(5, "LUMO reset caused by other sources (standby power loss, JTAG or pushbutton reset)"),
          line(5, "LUMO reset caused by LUMO subsystem"), line(5, "LUMO reset caused by Host CPU subsystem"),
          line(4, "LUMO reset caused by an *** LUMO watchdog timeout ***")}},
        {&kPendraxCpld,
         regs({{1, 0x04}, {4, 0x02}, {10, 0x81}}),
         {sysErr, dcdc, line(5, "DC power error with host clock generator 3.3V power supply"),
          line(5, "DC power error with one of the power supplies")}},
        {&kR651Cpld, regs({}), {}},
        {&kR651Cpld,
         regs({{1, 0x04}, {4, 0x02}, {12, 0x01}}),
         {sysErr, dcdc, line(5, "DC power error with host clock generator 3.3V power supply")}},
        {&kR651Cpld,
         regs({{1, 0x14}, {4, 0x04}}),
         {sysErr, line(5, "CPLD indicates system fan error"),
          line(5, "CPU temperature approaching its threshold (PROCHOT)")}},
        {&kR651Cpld,
         regs({{10, 0x01}, {4, 0x02}}),
         {line(5, "DC power error with host clock generator 3.3V power supply")}},
        {&kR651Cpld,
         regs({{13, 0x80}, {4, 0x02}, {1, 0x04}}),
         {sysErr, dcdc, line(5, "DC power error with host FSB power supply")}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.f->className) + " case " + std::to_string(&c - cases));
        // tableLines removes the blockSize dump lines before the comparison. Every case also
        // writes the full masked image, even when nothing is logged.
        EXPECT_EQ(c.lines, tableLines(run(*c.f, c.block), c.f->blockSize));
        EXPECT_EQ(cleared(*c.f, c.block), image());
    }
    // The acceptance images byte for byte; R651 writes register 10 back as
    // read although its rows are logged.
    run(kPendraxCpld, regs({}));
    EXPECT_EQ(Bytes({0x00, 0xC7, 0x0F, 0x07, 0x03, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF}), image());
    run(kR651Cpld, regs({{10, 0x01}}));
    EXPECT_EQ(Bytes({0x00, 0xD7, 0x1F, 0x7F, 0x07, 0x00, 0x00, 0x00, 0x00, 0x0F, 0x01, 0x00, 0xFF, 0xFF}),
              image());
    EXPECT_EQ(0x01, cpld.get(10));

    Lines dumped = run(kPendraxCpld, regs({{10, 0x05}, {3, 0xA0}}));
    // Registers 3 = 0xA0 and 10 = 0x05 add no table rows, so all 11 lines are the dump.
    ASSERT_EQ(11u, dumped.size());
    EXPECT_EQ(dump(3, "a0"), dumped[3]);
    EXPECT_EQ(dump(10, "05"), dumped[10]);
    EXPECT_EQ(dump(0, "00"), dumped[0]);
}

TEST_F(StartupLog, PendraxWalksTheSecondCmosBankBeforeClearing) {
    auto& bank = *hw.sim().board().cmos[1];
    for (CpldFamily const* f : {&kPendraxCpld, &kR651Cpld}) {
        SCOPED_TRACE(f->className);
        // Counter registers 0x38 and 0x39 of the second bank are reloaded for each family, because
        // the walk clears the counter it logs.
        bank.setReg(0x38, 2);
        bank.setReg(0x39, 5);
        Lines lines = run(*f, regs({}));
        // Build 0 (no revision): the PCIe counter is a later build's.
        EXPECT_EQ(line(4, "Host watchdog reset counter: 2"), lines.back());
        EXPECT_EQ(0, bank.reg(0x38));
        EXPECT_EQ(5, bank.reg(0x39));
        EXPECT_EQ(cleared(*f, regs({})), image());
    }
    mem.put(HalTest::kBiosAreaAddr + 0x100, "OBJ-5 build: 140");
    bank.setReg(0x39, 5);
    Lines lines = run(kPendraxCpld, regs({}));
    EXPECT_EQ(line(4, "PCIe recovery counter: 5"), lines.back());
    EXPECT_EQ(0, bank.reg(0x39));
}

TEST_F(StartupLog, AllOnesIsNoRealWarning) {
    // Register 4's rows are left out even though they are set, and everything else is logged.
    // Pendrax logs 22 of its 24 rows, so register 4 has 2 of them. R651 logs 46 of 49, so register
    // 4 has 3.
    for (CpldFamily const* f : {&kPendraxCpld, &kR651Cpld}) {
        SCOPED_TRACE(f->className);
        Lines lines = tableLines(run(*f, Bytes(16, 0xFF)), f->blockSize);
        // Every row but those of register 4, in ascending bit order.
        Lines want;
        CpldStatusBits bits;
        fillStatusBits(*f, bits);
        for (auto const& b : bits) {
            if (b.first / 8 != 4) {
                want.push_back(line(b.second.level, b.second.text));
            }
        }
        EXPECT_EQ(want, lines);
        EXPECT_EQ(f == &kPendraxCpld ? 22u : 46u, lines.size());
    }
    // One real-warning bit clear is enough for register 4's rows.
    Bytes block(16, 0xFF);
    // Clearing bit 0 of register 9 is enough for the DC-DC row of register 4 to be logged once.
    block[9] = 0xFE;
    Lines lines = run(kPendraxCpld, block);
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                            line(4, "System error caused by DC-DC converter power output suspect")));
}

TEST_F(StartupLog, PendraxFailedReadWritesNothing) {
    struct {
        CpldFamily const* f;
        char const* text;
        char const* source;
    } const cases[] = {
        {&kPendraxCpld, "Pendrax CPLD read failed : I2C CPLD read failure", "platform/PendraxPlatformSvc"},
        {&kR651Cpld, "Pendrax-II CPLD read failed : I2C CPLD read failure", "platform/R651PlatformSvc"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.f->className);
        // Registers 0 to 5 are read before the failure. Register 1's 0x81 is dumped and logged.
        // Register 9's 0x01 is never read, so its dump shows 00 and its row is missing. The error
        // line comes first here. The R651 names itself "Pendrax-II".
        cpld.failRead(6);
        Lines lines = run(*c.f, regs({{1, 0x81}, {9, 0x01}}));
        cpld.failRead(6, false);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(line(3, c.text, c.source), lines[0]);
        // What was read is dumped and logged, the rest shows as 0 ...
        lines.erase(lines.begin());
        EXPECT_EQ(Lines({line(5, "CPLD indicates prior LUMO reset"),
                         line(5, "CPLD indicates prior power-up or 3.3V standby power rail fault")}),
                  tableLines(lines, c.f->blockSize));
        EXPECT_EQ(dump(9, "00"), lines[9]);
        // ... and nothing is written: the causes stay latched.
        EXPECT_TRUE(cpld.writes().empty());
        EXPECT_EQ(0x81, cpld.get(1));
        EXPECT_EQ(0x01, cpld.get(9));
    }

    bus.failTransfers(0x71, 1000);
    // When the multiplexer fails, the error line is the only line: there is no dump and no table
    // row.
    Lines lines = run(kPendraxCpld, regs({{1, 0x81}}));
    bus.failTransfers(0x71, 0);
    EXPECT_EQ(Lines({line(3, std::string("Pendrax CPLD read failed : ") + I2CMuxWrErr().what(),
                          "platform/PendraxPlatformSvc")}),
              lines);
    EXPECT_TRUE(cpld.writes().empty());

    // The failed write's error line comes last. The run produces 17 lines in all, including R651's
    // 14 dump lines.
    cpld.failWrite(2);
    lines = run(kR651Cpld, regs({}));
    EXPECT_EQ(line(3, "Pendrax-II CPLD write failed : I2C CPLD write failure", "platform/R651PlatformSvc"),
              lines.back());
    EXPECT_EQ(17u, lines.size());
}

}  // namespace
}  // namespace CpldTest
