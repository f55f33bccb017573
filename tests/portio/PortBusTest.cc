/*
 * Tests CMOSDev and WinbondDev port access on the simulated port space that ScopedSimBackend
 * installs, and then SimPortSpace by itself. A device gets direct access to its granted ports, and
 * other ports only after raising the I/O privilege level to 3. Plugged models decode index and
 * data pairs, super-I/O entry keys and register windows. The simulator records every access in a
 * trace and counts accesses made outside a grant.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/HwBackend.h"
#include "base/SimPortIo.h"
#include "dev/port/CMOSDev.h"
#include "dev/port/WinbondDev.h"

namespace {

using Hal::Hw::PortModel;
using Hal::Hw::ScopedSimBackend;
using Hal::Hw::SimPortSpace;

// When ioperm is refused, both constructors throw DevIOErr with their own message, and no grant
// remains on port 0x70.
TEST(CMOSPorts, RefusedPortAccessFailsBothConstructors) {
    ScopedSimBackend hw;
    hw.sim().ports().refuseIoperm(EPERM);
    try {
        Hal::CMOSDev dev;
        FAIL() << "constructed without port access";
    } catch (Hal::DevIOErr const& e) {
        EXPECT_STREQ("cmos: I/O failure ", e.what());
    }
    try {
        Hal::WinbondDev dev;
        FAIL() << "constructed without port access";
    } catch (Hal::DevIOErr const& e) {
        EXPECT_STREQ("winbond: I/O failure ", e.what());
    }
    EXPECT_FALSE(hw.sim().ports().granted(0x70));
}

// Three CMOS banks sit behind index ports 0x70, 0x72 and 0x74, each with its data port at index +
// 1. Register 0x0A holds 0x26, 0x27 and 0x28 in turn, so each read shows which bank answered. The
// grant covers 0x3FE but not 0x3FF.
TEST(CMOSPorts, IndexAndDataPairsReachTheirOwnBank) {
    ScopedSimBackend hw;
    auto& board = hw.sim().board();
    for (int i = 0; i < 3; ++i) {
        board.cmos[i]->setReg(0x0A, static_cast<unsigned char>(0x26 + i));
    }
    Hal::CMOSDev dev;
    EXPECT_TRUE(hw.sim().ports().granted(0x3FE));
    EXPECT_FALSE(hw.sim().ports().granted(0x3FF));
    struct {
        unsigned int index;
        unsigned char expect;
    } const pairs[] = {{0x70, 0x26}, {0x72, 0x27}, {0x74, 0x28}};
    for (auto const& p : pairs) {
        dev.outByte(0x0A, p.index);
        EXPECT_EQ(p.expect, dev.inByte(p.index + 1)) << std::hex << p.index;
    }
    // Bit 7 of the first index is the NMI mask, not an address bit.
    dev.outByte(0x8B, 0x70);
    // The data lands in register 0x0B of bank 0, because 0x8B with bit 7 cleared is 0x0B.
    dev.outByte(0x42, 0x71);
    EXPECT_EQ(0x42, board.cmos[0]->reg(0x0B));
    dev.outByte(0xE2, 0xB2);
    EXPECT_EQ(0xE2, board.smi->value(0xB2));
    // All the accesses went through the grant.
    EXPECT_EQ(0, hw.sim().ports().outsideGrant());
}

// Ports 0x5E1 and 0x5E4 lie outside the grant. Before ioPl(3), the read gives 0xFF and the write
// is dropped, each counted outside the grant for a total of 2. Afterwards the read returns 0x5A
// and is counted as granted, so the count stays 2. The trace holds the denied read, the write and
// the granted read.
TEST(CMOSPorts, BoardPortsNeedPrivilegeLevelThree) {
    ScopedSimBackend hw;
    auto& ports = hw.sim().ports();
    hw.sim().board().boardRegs->set(0x5E1, 0x5A);
    Hal::CMOSDev dev;

    EXPECT_EQ(0xFF, dev.inByte(0x5E1));
    dev.outByte(0x01, 0x5E4);
    EXPECT_EQ(2, ports.outsideGrant());
    EXPECT_EQ(0, hw.sim().board().boardRegs->value(0x5E4));

    ports.refuseIopl(EPERM);
    errno = 0;
    // A refused ioPl returns -1 and leaves the refusal code in errno.
    EXPECT_EQ(-1, dev.ioPl(3));
    EXPECT_EQ(EPERM, errno);
    ports.refuseIopl(0);

    EXPECT_EQ(0, dev.ioPl(3));
    EXPECT_EQ(0x5A, dev.inByte(0x5E1));
    EXPECT_EQ(2, ports.outsideGrant());
    auto trace = ports.trace();
    ASSERT_EQ(3u, trace.size());
    EXPECT_FALSE(trace[0].granted);
    EXPECT_TRUE(trace[2].granted);
    EXPECT_EQ(0x5Au, trace[2].value);
}

// The chip at 0x2E/0x2F reads 0xFF until it gets 0x87 twice in a row, and any other byte between
// the two restarts the key. In configuration mode, index 0x20 reads the id 0x52, 0x07 selects
// logical device 0x0B, and that device's register 0x60 can be read and written. Writing 0xAA
// leaves configuration mode.
TEST(CMOSPorts, SuperIoConfigurationNeedsTheEntryKey) {
    ScopedSimBackend hw;
    auto& sio = *hw.sim().board().superIo;
    sio.setReg(0x20, 0x52);
    sio.setDeviceReg(0x0B, 0x60, 0x02);
    Hal::CMOSDev dev;

    dev.outByte(0x20, 0x2E);
    EXPECT_EQ(0xFF, dev.inByte(0x2F));
    dev.outByte(0x87, 0x2E);
    dev.outByte(0x01, 0x2E);  // a broken key does not count
    dev.outByte(0x87, 0x2E);
    EXPECT_FALSE(sio.configMode());
    dev.outByte(0x87, 0x2E);
    ASSERT_TRUE(sio.configMode());

    dev.outByte(0x20, 0x2E);
    EXPECT_EQ(0x52, dev.inByte(0x2F));
    dev.outByte(0x07, 0x2E);
    dev.outByte(0x0B, 0x2F);
    dev.outByte(0x60, 0x2E);
    EXPECT_EQ(0x02, dev.inByte(0x2F));
    dev.outByte(0x03, 0x2F);
    EXPECT_EQ(0x03, sio.deviceReg(0x0B, 0x60));

    dev.outByte(0xAA, 0x2E);
    EXPECT_FALSE(sio.configMode());

    // A chip of another kind, whose key is one write of 0x55.
    auto other = std::make_shared<Hal::Hw::SimSuperIoConfig>(0x370, std::vector<unsigned char>{0x55});
    hw.sim().ports().plug(0x370, 2, other);
    dev.outByte(0x87, 0x370);
    dev.outByte(0x87, 0x370);
    // The second chip's key is 0x55, so 0x87 leaves it alone; 0x55 sent to 0x2E does not open the
    // first chip, which has already left configuration mode.
    EXPECT_FALSE(other->configMode());
    dev.outByte(0x55, 0x370);
    EXPECT_TRUE(other->configMode());
    dev.outByte(0x55, 0x2E);
    EXPECT_FALSE(sio.configMode());
}

// A device that answers dwords itself, as a bridge's register window does.
class DwordRegs : public PortModel {
public:
    unsigned char inByte(unsigned int) override { return 0xEE; }
    void outByte(unsigned char, unsigned int) override {}
    unsigned int inDword(unsigned int) override { return m_word; }
    void outDword(unsigned int value, unsigned int) override { m_word = value; }
    // Holds the last dword written; byte reads answer 0xEE and byte writes are dropped.
    unsigned int m_word = 0;
};

// A grant running past port 0xFFFF and a privilege level above 3 are both rejected with EINVAL.
TEST(SimPortBus, GrantsDwordsAndPluggedModels) {
    SimPortSpace bus;
    EXPECT_EQ(EINVAL, bus.ioperm(0xFFFF, 2, 1));
    EXPECT_EQ(EINVAL, bus.iopl(4));
    ASSERT_EQ(0, bus.ioperm(0x3FC, 4, 1));
    auto regs = std::make_shared<Hal::Hw::SimPortRegs>();
    bus.plug(0x3F0, 0x20, regs);

    // A dword is little-endian over four byte ports, and needs all four.
    EXPECT_EQ(0, bus.outDword(0x44332211u, 0x3FC));
    EXPECT_EQ(0x11, regs->value(0x3FC));
    EXPECT_EQ(0x44, regs->value(0x3FF));
    unsigned int word = 0;
    // A dword at 0x3FD also needs port 0x400, which is not granted, so it fails with EPERM, the
    // word reads as all ones and one access is counted outside the grant.
    EXPECT_EQ(EPERM, bus.inDword(0x3FD, word));
    EXPECT_EQ(0xFFFFFFFFu, word);
    EXPECT_EQ(1, bus.outsideGrant());

    // A word likewise over two, with its width in the trace.
    bus.clearTrace();
    EXPECT_EQ(0, bus.outWord(0xBEEF, 0x3FE));
    EXPECT_EQ(0xEF, regs->value(0x3FE));
    EXPECT_EQ(0xBE, regs->value(0x3FF));
    unsigned short half = 0;
    EXPECT_EQ(EPERM, bus.inWord(0x3FF, half));
    EXPECT_EQ(0xFFFF, half);
    EXPECT_EQ(0, bus.inWord(0x3FE, half));
    EXPECT_EQ(0xBEEF, half);
    // The trace holds the word write, the failed read at 0x3FF (which needs 0x400) and the good
    // read.
    ASSERT_EQ(3u, bus.trace().size());
    EXPECT_EQ(2u, bus.trace()[0].width);
    EXPECT_FALSE(bus.trace()[1].granted);
    // These restore bytes 3 and 4 of 0x44332211 that the word write overwrote, so the dword read
    // after unplugging shows regs again.
    regs->set(0x3FE, 0x33);
    regs->set(0x3FF, 0x44);

    // A later model takes the ports it shares; unplugging hands them back.
    auto window = std::make_shared<DwordRegs>();
    bus.plug(0x3FC, 4, window);
    EXPECT_EQ(0, bus.outDword(0xCAFEF00Du, 0x3FC));
    EXPECT_EQ(0xCAFEF00Du, window->m_word);
    // While the window is plugged, regs keeps its byte 0x11 at 0x3FC.
    EXPECT_EQ(0x11, regs->value(0x3FC));
    bus.unplug(window.get());
    EXPECT_EQ(0, bus.inDword(0x3FC, word));
    EXPECT_EQ(0x44332211u, word);

    // Nothing decodes there: the bus floats high.
    ASSERT_EQ(0, bus.ioperm(0x100, 1, 1));
    unsigned char b = 0;
    EXPECT_EQ(0, bus.inByte(0x100, b));
    EXPECT_EQ(0xFF, b);

    // Withdrawing a grant and lowering the level need no privilege.
    bus.refuseIoperm(EPERM);
    bus.refuseIopl(EPERM);
    EXPECT_EQ(0, bus.ioperm(0x3FC, 4, 0));
    EXPECT_FALSE(bus.granted(0x3FC));
    EXPECT_EQ(EPERM, bus.iopl(3));
    EXPECT_EQ(0, bus.iopl(0));
}

}  // namespace
