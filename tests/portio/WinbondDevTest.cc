/*
 * Tests WinbondDev against the simulated hardware monitor, reached through index port 0x295 and
 * data port 0x296, with a fake clock. Register 0x4E selects the bank in its low nibble and keeps
 * its high bits. Banked reads and writes leave the monitor back in bank 0. Each index write is
 * checked for a timed pause before the data access that follows it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/HwBackend.h"
#include "base/TimeSource.h"
#include "dev/port/WinbondDev.h"

namespace {

using namespace std::chrono;
using Hal::Hw::PortAccess;

class WinbondDevTest : public ::testing::Test {
protected:
    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimWinbondMonitor& mon = *hw.sim().board().monitor;

    // Every index write is followed by a 10-us pause before the data port.
    void expectPausesAfterIndexWrites() {
        auto trace = hw.sim().ports().trace();
        for (size_t i = 0; i + 1 < trace.size(); ++i) {
            // An outgoing access on 0x295 is an index write, and the next access must be the data
            // port 10 microseconds later on the fake clock.
            if (trace[i].out && trace[i].port == 0x295) {
                EXPECT_EQ(0x296u, trace[i + 1].port);
                EXPECT_EQ(microseconds(10), trace[i + 1].at - trace[i].at) << "access " << i;
            }
        }
    }
};

// set_bank(0x13) turns 0xA5 into 0xA5 & 0xF0 | 0x13 & 0x0F = 0xA3, which is bank 3. The trace
// holds three accesses: the index write, the read and the write.
TEST_F(WinbondDevTest, SetBankKeepsTheHighNibble) {
    mon.setReg(0x4E, 0xA5);
    Hal::WinbondDev dev;
    dev.set_bank(0x13);
    EXPECT_EQ(0xA3, mon.reg(0x4E));
    EXPECT_EQ(3, mon.bank());
    auto trace = hw.sim().ports().trace();
    ASSERT_EQ(3u, trace.size());
    // The read-modify-write of the bank register takes no pause in between.
    EXPECT_EQ(trace[1].at, trace[2].at);
    expectPausesAfterIndexWrites();
}

// Reading bank 4's register 0x54 gives 0x77 rather than bank 0's 0x11, and 0x4E ends at 0x80
// again, which is bank 0 with its high bit kept. A bank 2 write leaves bank 0's copy of 0x50 at 0.
TEST_F(WinbondDevTest, BankedAccessReturnsToBankZero) {
    mon.setReg(0x4E, 0x80);
    mon.setBankReg(0, 0x54, 0x11);
    mon.setBankReg(4, 0x54, 0x77);
    Hal::WinbondDev dev;

    EXPECT_EQ(0x77, dev.read_bank_reg(4, 0x54));
    EXPECT_EQ(0, mon.bank());
    EXPECT_EQ(0x80, mon.reg(0x4E));

    dev.write_bank_reg(0x3C, 2, 0x50);
    EXPECT_EQ(0x3C, mon.bankReg(2, 0x50));
    EXPECT_EQ(0, mon.bankReg(0, 0x50));
    EXPECT_EQ(0, mon.bank());

    // Registers outside the banked range are common to all banks.
    dev.write_reg(0x01, 0x40);
    // Register 0x40 reads the same value through bank 5 as was written without a bank.
    EXPECT_EQ(0x01, dev.read_bank_reg(5, 0x40));
    EXPECT_EQ(0x11, dev.read_reg(0x54));
    expectPausesAfterIndexWrites();
    EXPECT_EQ(0, hw.sim().ports().outsideGrant());
}

}  // namespace
