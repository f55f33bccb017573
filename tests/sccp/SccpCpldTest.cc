/*
 * Checks the CPLD device against a simulated CPLD attached to an empty /dev/cpld under the fixture
 * root. The device opens the node on construction and turns each read or write into one driver
 * request. The simulator records each request with its argument, and its registers and injected
 * failures supply the values and errors. The last test shares one device between two threads under
 * its instance lock.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimCpld.h"
#include "dev/card/SccpCpldDev.h"

using Hal::SccpCpldDev;
using Hal::Hw::SimCpld;

namespace {

class SccpCpldTest : public ::testing::Test {
protected:
    void SetUp() override {
        root.write("/dev/cpld", "");
        ASSERT_TRUE(cpld().attach(root.file("/dev/cpld")));
    }
    SimCpld& cpld() { return hw.sim().cpld(); }

    HalTest::FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
};

TEST_F(SccpCpldTest, RequestsCarryTheIndexAndValueAsPlainIntegers) {
    SccpCpldDev dev;
    dev.write(5, 0x0C);
    // Reads return only the low byte: 0x1A5 comes back as 0xA5.
    cpld().setReg(9, 0x1A5);
    EXPECT_EQ(0xA5, dev.read(9));
    EXPECT_EQ(0x0C, dev.read(5));
    std::vector<SimCpld::Call> calls = cpld().calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(0x40014603UL, calls[0].request);
    // The write's argument is index 5 shifted up 16 bits plus value 0x0C; a read's argument is
    // just the index.
    EXPECT_EQ(0x5000CUL, calls[0].arg);
    EXPECT_EQ(0x80014602UL, calls[1].request);
    EXPECT_EQ(9UL, calls[1].arg);
    EXPECT_EQ(0x0C, cpld().reg(5));
}

TEST_F(SccpCpldTest, DriverFailuresNameTheRegister) {
    SccpCpldDev dev;
    // A negative register value makes the read fail.
    cpld().setReg(9, -1);
    try {
        dev.read(9);
        FAIL() << "failed read returned a value";
    } catch (Hal::SccpCpldRdErr const& e) {
        EXPECT_STREQ("SccpCpld: Read Error on idx: 9", e.what());
    }
    cpld().fail(EIO);
    try {
        dev.write(12, 1);
        FAIL() << "failed write reported success";
    } catch (Hal::SccpCpldWrErr const& e) {
        EXPECT_STREQ("SccpCpld: Write Error on idx: 12", e.what());
    }
}

TEST_F(SccpCpldTest, MissingNodeFailsTheConstructor) {
    std::remove(root.file("/dev/cpld").c_str());
    try {
        SccpCpldDev dev;
        FAIL() << "opened a missing node";
    } catch (Hal::SccpCpldOpenErr const& e) {
        EXPECT_STREQ("SccpCpld: Open Failure ", e.what());
    }
}

TEST_F(SccpCpldTest, ReadModifyWriteUnderTheInstanceLockLosesNoUpdate) {
    SccpCpldDev dev;
    auto bump = [&dev] {
        for (int i = 0; i < 100; ++i) {
            std::lock_guard<Hal::DevMutex> lock(dev.instLock());
            dev.write(5, dev.read(5) + 1u);
        }
    };
    std::thread a(bump), b(bump);
    a.join();
    b.join();
    // A result of 200 shows that no increment was lost between the two threads.
    EXPECT_EQ(200, cpld().reg(5));
}

}  // namespace
