// A K657 blade's module signals, from its PIC over the simulated CAN daemon.
#include <gtest/gtest.h>

#include <memory>

#include "DaemonFixture.h"
#include "SimBladePic.h"
#include "SimCanDaemon.h"
#include "dev/can/CanDevErr.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "svc/sfp/K657cSfpSvc.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// SetUp attaches the simulated PIC to the daemon before the CAN device and the service are built
// on it; TearDown takes them down in reverse order and stops the daemon last.
class K657cSfp : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    static constexpr uint8_t kOwnPic = 14;

    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        daemon.attachPic(1, &pic);
        can.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
        svc.reset(new Hal::K657cSfpSvc(*can));
    }
    void TearDown() override {
        svc.reset();
        can.reset();
        daemon.stop();
    }

    // The PIC model carries this blade's own PIC number, which every command frame must address.
    HalSim::SimBladePic pic{kOwnPic};
    std::unique_ptr<Hal::CanPicCmdDev> can;
    std::unique_ptr<Hal::K657cSfpSvc> svc;
};

TEST_F(K657cSfp, BothSignalsAreActiveLowInTheStateBytes) {
    struct {
        Bytes state;
        uint32_t presence;
        uint32_t link;
    } const cases[] = {
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x000, 0x000},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF}, 0x040, 0x040},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0xFFF, 0xFFF},
        // Port 0 present (d5 bit 7 low) without link; port 9 with link only.
        {{0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0x001, 0x200},
    };
    // All six bytes at 0xFF give no ports and all-zero bytes give 0xFFF, so both masks cover
    // twelve ports.
    for (auto const& c : cases) {
        pic.setSfpState(c.state);
        pic.clearCommands();
        EXPECT_EQ(c.presence, svc->modDetect());
        EXPECT_EQ(c.link, svc->linkStatus());
        // Command 20 with seven zero bytes, to this blade's own PIC, once a
        // query.
        auto frames = pic.commands();
        ASSERT_EQ(2u, frames.size());
        for (auto const& f : frames) {
            EXPECT_EQ(20, f.at(1) & 0x7F);
            EXPECT_EQ(kOwnPic, f.at(2) & 0x7F);
            EXPECT_EQ(Bytes(7, 0), Bytes(f.begin() + 6, f.end()));
        }
    }
}

TEST_F(K657cSfp, ShortOrMissingAnswersFail) {
    // Five state bytes are one short of the six a good answer has, and fail as CanDevErr; a PIC
    // that stays silent fails as a DevErr.
    pic.setSfpState({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_THROW(svc->modDetect(), Hal::CanDevErr);
    pic.setSfpState(Bytes(6, 0xFF));
    pic.setMute(true);
    EXPECT_THROW(svc->linkStatus(), Hal::DevErr);
}

TEST_F(K657cSfp, NoModuleBytes) {
    // This blade has no module bytes: sfpInfo empties the buffer and getAllSpeeds leaves the list
    // as it was given.
    Bytes data = {1, 2, 3};
    svc->sfpInfo(data, 1, 0, 4);
    EXPECT_TRUE(data.empty());
    std::vector<Hal::SPEED> speeds = {Hal::SPEED(3)};
    svc->getAllSpeeds(speeds);
    EXPECT_EQ(1u, speeds.size());
}

}  // namespace
