/*
 * Exercises the console-shell device, which sends rate changes down a FIFO that SetUp creates
 * under the fixture root. Each test builds a device, whose constructor opens the pipe, and drain()
 * reads back whatever the device wrote. The cases cover the command for each accepted rate,
 * refused rates that write nothing, a missing pipe that fails construction, and a write that
 * fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "base/ScopedFd.h"
#include "dev/card/MkSccpConShDev.h"

using Hal::BAUD;
using Hal::MkSccpConShDev;

namespace {

char const kFifo[] = "/var/run/tullvane.fifo";

class SccpConShTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        ASSERT_EQ(0, mkfifo(root.file(kFifo).c_str(), 0600));
    }
    // Everything waiting in the pipe, as the console shell would read it.
    std::string drain() {
        // Opening read-only and non-blocking does not wait for a writer. The loop ends on 0, or on
        // a negative return such as EAGAIN once the pipe is empty.
        Hal::ScopedFd fd(::open(root.file(kFifo).c_str(), O_RDONLY | O_NONBLOCK));
        std::string got;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

    HalTest::FixtureRoot root;
};

TEST_F(SccpConShTest, EachRateGoesOutAsOneNulTerminatedCommand) {
    struct Case {
        BAUD baud;
        std::string text;
    };
    Case const cases[] = {
        {Hal::BAUD_9600, "9600"},
        {Hal::BAUD_19200, "19200"},
        {Hal::BAUD_57600, "57600"},
        {Hal::BAUD_115200, "115200"},
    };
    MkSccpConShDev<Hal::ConShPath> dev;
    for (Case const& c : cases) {
        dev.setBaud(c.baud);
        EXPECT_EQ(std::string("SET SPEED NEW ") + c.text + '\0', drain()) << c.text;
    }
    dev.setBaud(Hal::BAUD_115200);
    // "SET SPEED NEW " is 14 bytes, "115200" is 6 and the NUL is 1: 21 in all.
    EXPECT_EQ(21u, drain().size());
    // getBaud reports BAUD_NONE even after a rate was sent.
    EXPECT_EQ(Hal::BAUD_NONE, dev.getBaud());
}

TEST_F(SccpConShTest, RatesOutsideTheTableAreRefusedAndNothingIsWritten) {
    MkSccpConShDev<Hal::ConShPath> dev;
    // Cast 6 is a value outside the named rates.
    for (BAUD baud : {Hal::BAUD_38400, Hal::BAUD_NONE, static_cast<BAUD>(6)}) {
        try {
            dev.setBaud(baud);
            ADD_FAILURE() << "rate " << baud << " accepted";
        } catch (Hal::SccpConShBadParmErr const& e) {
            EXPECT_STREQ("SccpConSh: invalid baudrate ", e.what());
        }
    }
    EXPECT_EQ("", drain());
}

TEST_F(SccpConShTest, MissingPipeFailsTheConstructor) {
    std::filesystem::remove(root.file(kFifo));
    try {
        MkSccpConShDev<Hal::ConShPath> dev;
        FAIL() << "opened a missing pipe";
    } catch (Hal::SccpConShOpenErr const& e) {
        EXPECT_STREQ("SccpConSh: failed to open console ", e.what());
    }
}

TEST_F(SccpConShTest, FailedWriteIsReported) {
    // A node every write to fails (no space left).
    std::filesystem::remove(root.file(kFifo));
    std::filesystem::create_symlink("/dev/full", root.file(kFifo));
    MkSccpConShDev<Hal::ConShPath> dev;
    try {
        dev.setBaud(Hal::BAUD_9600);
        FAIL() << "write to a full device reported success";
    } catch (Hal::SccpConShIoErr const& e) {
        EXPECT_STREQ("SccpConSh: failed to write setBaud command ", e.what());
    }
}

}  // namespace
