// The simulated peers as the demonstration starts them: the three programs
// run on the fixture tree they lay out, and the chassis' log tells what the
// CAN daemon got.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "Eventually.h"
#include "ProgramRun.h"
#include "base/HalRoot.h"

#if !defined(SIM_PEERS_BIN) || !defined(KELVOR_BIN) || !defined(QUILLET_BIN) || !defined(BRANNOCK_BIN)
#error "the test target defines the paths of the built peers and programs"
#endif

namespace {

class SimPeersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peers.waitFor("simulated peers ready\n")) << peers.output();
        std::string out = peers.output();
        std::string const key = "HAL_ROOT=";
        std::size_t at = out.find(key);
        ASSERT_NE(std::string::npos, at) << out;
        root = out.substr(at + key.size(), out.find('\n', at) - at - key.size());
        // The programs take the tree from the environment they inherit.
        ::setenv(Hal::kHalRootEnv, root.c_str(), 1);
    }
    void TearDown() override { ::unsetenv(Hal::kHalRootEnv); }

    HalTest::ProgramResult run(const char* path, const std::vector<std::string>& args) {
        return HalTest::runProgram(path, args);
    }

    HalTest::BackgroundProgram peers{SIM_PEERS_BIN, {"hal_sim_peers"}};
    std::string root;
};

TEST_F(SimPeersTest, TheThreeProgramsRunOnTheTreeAndTheChassisTellsWhatItGot) {
    HalTest::ProgramResult r = run(KELVOR_BIN, {"kelvor", "-v", "-b", "3"});
    EXPECT_EQ(0, r.status) << r.transcript();
    EXPECT_NE(std::string::npos, r.out.find("slot 3   hostpic1     version: 1.05\tbootloader: 0.02\t(sl0)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("chassis  annun2       version: 3.07\tbootloader: 3.07\t(sl1)\n"))
        << r.out;

    r = run(QUILLET_BIN, {"quillet", "read", "version"});
    EXPECT_EQ(
        "exit status 0\n--- standard output\nfound TRQ24 pci dev at 0:7.0\nTRQ24 verson is 2.1.3.4"
        "--- standard error\n",
        r.transcript());

    // The main board's devices cannot be reached, which fails the run and is
    // named once; the mezzanine's answer through its loader, and the version
    // register shows the slot it runs.
    r = run(BRANNOCK_BIN, {"brannock", "-b", "K916"});
    EXPECT_EQ(255, r.status) << r.transcript();
    EXPECT_EQ("brannock: no ARM FPGA loader node (/dev/ttyACM*) for ARM_BOARD_CALDRIX\n", r.err);
    EXPECT_EQ(0u, r.out.find("Selected board type K916.\nUnable to access transport 1.\n"
                             "Unable to access transport 1.\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("   ARM FPGA Loader Firmware version: 1.02\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("      Mode: active\n      Version: 1.0.0.2\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("   Version register: 1.0.0.2\n")) << r.out;

    peers.signal(SIGUSR1);
    ASSERT_TRUE(peers.waitFor("[chassis] --\n")) << peers.output();
    std::string log = peers.output();
    for (const char* line :
         {"[chassis] quendry.getslot.sock: which are our CAN ids on bus 1?\n",
          "[chassis] morid.fwmgr.ver.sock: blade 3 PIC (bus 1, node 8): read the firmware versions\n",
          "[chassis] morid.maxslot.sock: this blade's PIC (bus 1, node 14): read the CPLD version and the "
          "chassis size\n",
          "[chassis] morid.fwmgr.ver.sock: annunciator 2 PIC (bus 2, node 80): read the firmware "
          "versions\n"}) {
        EXPECT_NE(std::string::npos, log.find(line)) << line << log;
    }
}

// The chassis logs a request before it answers it: once the program has
// ended, its requests are the log's last lines, as the demonstration shows
// them with tail right after the command.
TEST_F(SimPeersTest, ARequestIsLoggedBeforeItsAnswer) {
    HalTest::ProgramResult const r = run(KELVOR_BIN, {"kelvor", "-b", "3", "-p", "0"});
    EXPECT_EQ(0, r.status) << r.transcript();
    std::string const log = peers.output();
    std::string const last =
        "[chassis] kelvor.power.sock: blade 3 PIC (bus 1, node 8): read the CPLD bits\n"
        "[chassis] kelvor.power.sock: blade 3 PIC (bus 1, node 8): write the CPLD bits 02 00 00 00 00 00\n"
        "[chassis] kelvor.power.sock: blade 3 console PIC (bus 1, node 9): power the blade off\n";
    ASSERT_GE(log.size(), last.size()) << log;
    EXPECT_EQ(last, log.substr(log.size() - last.size())) << log;
}

// Ended as the demonstration ends it, the peers leave no tree behind.
TEST_F(SimPeersTest, TheTreeGoesWithThePeers) {
    struct stat st;
    ASSERT_EQ(0, ::stat((root + "/var/run/moridsvr").c_str(), &st));
    peers.signal(SIGTERM);
    EXPECT_TRUE(HalTest::eventually([&] { return ::stat(root.c_str(), &st) != 0; }));
}

}  // namespace
