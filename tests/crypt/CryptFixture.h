#ifndef HAL_TESTS_CRYPT_CRYPTFIXTURE_H
#define HAL_TESTS_CRYPT_CRYPTFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "SimCanDaemon.h"
#include "SimCanPic.h"
#include "SimCryptChip.h"
#include "base/HwBackend.h"
#include "dev/can/MkCanPicCmdDev.h"

namespace CryptTest {

typedef std::vector<uint8_t> Bytes;
using HalTest::thrownText;

// An "AT12816C": 16 zones of 1024 bytes.
const Bytes kId = {0x3B, 0xB3, 0x11, 0x00, 0x10, 0x80, 0x01, 0x28};
const unsigned kZones = 16;
const unsigned kZoneBytes = 1024;

// One chip on the host's bus "/dev/i2c/0" and another behind the PIC with CAN
// id 0x21 on the simulated CAN daemon's bus 1, with the command device of
// that bus.
class Fixture : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    static constexpr uint8_t kPic = 0x21;

    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        root.write("/dev/i2c/0", "");
        bus = &hw.sim().i2cBus(root.file("/dev/i2c/0"));
        hostChip.attachTo(*bus);
        picChip.attachTo(pic.i2c());
        daemon.attachPic(1, &pic);
        can.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
    }
    // The PIC goes before the daemon: stop it while the PIC is alive.
    void TearDown() override {
        can.reset();
        daemon.stop();
    }

    // Both chips alike.
    template <class F>
    void onBoth(F f) {
        f(hostChip);
        f(picChip);
    }

    // The PIC command codes and data bytes sent since the last clear.
    std::vector<Bytes> picSteps() {
        std::vector<Bytes> out;
        for (const Bytes& f : pic.commands()) {
            Bytes s = {static_cast<uint8_t>(f[1] & 0x7f)};
            s.insert(s.end(), f.begin() + 6, f.end());
            out.push_back(s);
        }
        return out;
    }

    Hal::Hw::ScopedSimBackend hw;
    Hal::Hw::SimI2cBus* bus = nullptr;
    HalSim::SimCryptChip hostChip{kId, kZones, kZoneBytes};
    HalSim::SimCryptChip picChip{kId, kZones, kZoneBytes};
    HalSim::SimCanPic pic{kPic};
    std::unique_ptr<Hal::CanPicCmdDev> can;
};

}  // namespace CryptTest

#endif
