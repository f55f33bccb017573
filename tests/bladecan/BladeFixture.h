#ifndef HAL_TESTS_BLADECAN_BLADEFIXTURE_H
#define HAL_TESTS_BLADECAN_BLADEFIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "SimBladePic.h"
#include "SimCanDaemon.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/sock/MoridPktHdr.h"

namespace BladeTest {

typedef std::vector<uint8_t> Bytes;

// The simulated CAN daemon (host id 13, slot 4) with this blade's own PIC
// (id 14, its CPLD and SEEPROM), and the command device of bus 1.
class Fixture : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    static constexpr uint8_t kOwnPic = 14;

    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        daemon.attachPic(1, &ownPic);
        ownPic.setCpld(image(0x24));
        dev.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
    }
    // The PICs go before the daemon: stop it while they are alive.
    void TearDown() override {
        dev.reset();
        daemon.stop();
    }

    // A CPLD image: block 0 bytes 1 to 8, block 1 the version and size bits,
    // block 2 0xA1 to 0xA6.
    static Bytes image(uint8_t version, uint8_t size = 0) {
        return {1, 2, 3, 4, 5, 6, 7, 8, version, size, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    }
    // The command codes a PIC was sent, and each command's data bytes.
    static Bytes codes(HalSim::SimCanPic& pic) {
        Bytes out;
        for (const Bytes& f : pic.commands()) {
            out.push_back(static_cast<uint8_t>(f[1] & 0x7f));
        }
        return out;
    }
    static std::vector<Bytes> dataOf(HalSim::SimCanPic& pic) {
        std::vector<Bytes> out;
        for (const Bytes& f : pic.commands()) {
            out.emplace_back(f.begin() + 6, f.end());
        }
        return out;
    }
    // The CAN frames the daemon was sent (also those no PIC answered).
    std::vector<Bytes> framesSent() {
        std::vector<Bytes> out;
        for (const auto& d : daemon.received(HalSim::SimCanDaemon::kCanCmd)) {
            out.emplace_back(d.bytes.begin() + morid::MoridHdrSize, d.bytes.end());
        }
        return out;
    }

    HalSim::SimBladePic ownPic{kOwnPic};
    HalTest::LogLines log;
    std::unique_ptr<Hal::CanPicCmdDev> dev;
};

}  // namespace BladeTest

#endif
