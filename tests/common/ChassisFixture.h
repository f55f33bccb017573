#ifndef HAL_TESTS_CHASSISSEEPROM_CHASSISFIXTURE_H
#define HAL_TESTS_CHASSISSEEPROM_CHASSISFIXTURE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DaemonFixture.h"
#include "LogLines.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "TextBytes.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "dev/can/VoltraneSeepromDev.h"

namespace ChassisTest {

typedef std::vector<uint8_t> Bytes;
// The PIC of the blade the tests run on.
const uint8_t kOwn = HalSim::SimChassisCan::kOwnPic;
typedef Hal::StoreSvc::VoltraneSeepromData Record;
using HalSim::SimSeepromField;
using HalSim::SimSegmentHeader;
using HalTest::text;
using HalTest::thrownText;

// The simulated chassis behind the CAN daemon, command devices of both buses
// and an accessor of our own over them (the process's singletons keep their
// state for good).
class Fixture : public HalTest::DaemonFixture<HalSim::SimCanDaemon> {
protected:
    void SetUp() override {
        HalTest::DaemonFixture<HalSim::SimCanDaemon>::SetUp();
        sim.reset(new HalSim::SimChassisCan(daemon));
        bus1.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
        bus2.reset(new Hal::MkCanPicCmdDev<1040, false, 2>());
        cpld.reset(new Hal::VoltraneCpldDev());
        seeprom.reset(new Hal::VoltraneSeeprom(*bus1, *bus2, seepromDev, *cpld));
    }
    // The PICs go before the daemon: stop it while they are alive.
    void TearDown() override {
        seeprom.reset();
        bus1.reset();
        bus2.reset();
        daemon.stop();
        sim.reset();
    }

    // A fresh chassis and accessor for the next case of a table (the daemon
    // and the command devices stay).
    void restart() {
        seeprom.reset();
        sim.reset();
        sim.reset(new HalSim::SimChassisCan(daemon));
        cpld.reset(new Hal::VoltraneCpldDev());
        seeprom.reset(new Hal::VoltraneSeeprom(*bus1, *bus2, seepromDev, *cpld));
        log.clear();
    }

    // Loads `seg` at `base` of the SEEPROM `device` behind PIC `id` on `bus`.
    HalSim::SimChassisSeeprom& load(uint8_t bus, uint8_t id, uint8_t device, uint32_t base,
                                    const Bytes& seg) {
        HalSim::SimChassisSeeprom& img = sim->image(bus, id, device);
        img.load(base, seg);
        return img;
    }

    HalTest::LogLines log;
    std::unique_ptr<HalSim::SimChassisCan> sim;
    std::unique_ptr<Hal::CanPicCmdDev> bus1;
    std::unique_ptr<Hal::CanPicCmdDev> bus2;
    std::unique_ptr<Hal::VoltraneCpldDev> cpld;
    Hal::VoltraneSeepromDev seepromDev;
    std::unique_ptr<Hal::VoltraneSeeprom> seeprom;
};

}  // namespace ChassisTest

#endif
