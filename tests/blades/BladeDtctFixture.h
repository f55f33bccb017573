#ifndef HAL_TESTS_BLADES_BLADEDTCTFIXTURE_H
#define HAL_TESTS_BLADES_BLADEDTCTFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BladeFtry.h"
#include "LogLines.h"
#include "PciFixture.h"
#include "SimCanDaemon.h"
#include "SimChassisCan.h"
#include "SimLopDaemon.h"
#include "TestFiles.h"
#include "base/TimeSource.h"
#include "dev/can/MkCanPicCmdDev.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/pci/PciDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "dev/can/VoltraneCpldDev.h"
#include "dev/can/VoltraneSeeprom.h"
#include "dev/can/VoltraneSeepromDev.h"
#include "pfm/BladeDtct.h"

namespace BladeDtctTest {

typedef std::vector<uint8_t> Bytes;

// A blade in its chassis: the simulated CAN daemon with this blade's own PIC
// (its CPLD answering the board probe) and the main board SEEPROM, the
// simulated LOP daemon, test factories under the blade keys, and devices of
// the test's own in place of the process's singletons (which keep their
// caches for good).
class Fixture : public ::testing::Test {
protected:
    static constexpr uint8_t kMainboard = 0xA6;

    void SetUp() override {
        std::filesystem::create_directories(root.file("/var/run"));
        ASSERT_TRUE(can.start());
        ASSERT_TRUE(lop.start());
        sim.reset(new HalSim::SimChassisCan(can));
        bus1.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
        bus2.reset(new Hal::MkCanPicCmdDev<1040, false, 2>());
        lopDev.reset(new Hal::MkLopCmdDev<1040>());
        ulvareth.reset(new Hal::UlvarethSeepromDev(*lopDev));
        freshSeeprom();
    }
    void TearDown() override {
        Hal::setBladeDtctDevsForTest(nullptr);
        voltrane.reset();
        ulvareth.reset();
        lopDev.reset();
        bus1.reset();
        bus2.reset();
        pci.reset();
        can.stop();
        lop.stop();
        sim.reset();
    }

    // A new chassis SEEPROM accessor (nothing cached) and device set.
    void freshSeeprom() {
        voltrane.reset(new Hal::VoltraneSeeprom(*bus1, *bus2, seepromDev, cpld));
        install();
    }
    void install() {
        devs.canPicDev = bus1.get();
        devs.voltraneSeeprom = voltrane.get();
        devs.ulvarethSeeprom = ulvareth.get();
        devs.pci = pci.get();
        Hal::setBladeDtctDevsForTest(&devs);
    }

    // The CPLD answers the board probe with this PLD version and revision
    // byte.
    void setCpld(uint8_t pldVersion, uint8_t revByte) {
        Bytes image(16, 0);
        image[6] = revByte;
        image[8] = pldVersion;
        sim->ownPic().setCpld(image);
    }
    // The frames the blade's own PIC was sent.
    std::vector<Bytes> picCommands() { return sim->ownPic().commands(); }

    // The main board SEEPROM's primary segment, with these fields.
    void setMainboard(std::vector<HalSim::SimSeepromField> const& fields) {
        HalSim::SimSegmentHeader h;
        h.boardType = 0x21;
        sim->image(1, HalSim::SimChassisCan::kOwnPic, kMainboard)
            .load(0, HalSim::SimChassisCan::segment(h, fields));
    }

    // A fresh PCI inventory of switch chips (vendor 0x14E4) with these ids.
    void setSwitchChips(std::vector<uint16_t> const& ids) {
        HalTest::PciFixture fx(root);
        uint8_t slot = 1;
        for (uint16_t id : ids) {
            fx.add(2, slot++, 0, 0x14E4, id, 0x0200);
        }
        fx.add(0, 0, 0, 0x8086, 0x1234, 0x0600);
        fx.write();
        pci.reset();
        pci.reset(new Hal::PciDev());
        install();
    }

    void writeBoard(std::string const& text) { root.write("/BOARD", text); }
    bool boardExists() const { return std::ifstream(root.file("/BOARD")).is_open(); }
    std::string board() const { return HalTest::readFile(root.file("/BOARD")); }

    static Bytes text(std::string const& s) { return Bytes(s.begin(), s.end()); }

    HalTest::FixtureRoot root;
    Hal::Time::ScopedFakeSource clock;
    HalSim::SimCanDaemon can;
    HalSim::SimLopDaemon lop;
    HalTest::LogLines log;
    BladeFtries ftries;
    std::unique_ptr<HalSim::SimChassisCan> sim;
    std::unique_ptr<Hal::CanPicCmdDev> bus1;
    std::unique_ptr<Hal::CanPicCmdDev> bus2;
    std::unique_ptr<Hal::LopCmdDev> lopDev;
    std::unique_ptr<Hal::UlvarethSeepromDev> ulvareth;
    std::unique_ptr<Hal::PciDev> pci;
    Hal::VoltraneCpldDev cpld;
    Hal::VoltraneSeepromDev seepromDev;
    std::unique_ptr<Hal::VoltraneSeeprom> voltrane;
    Hal::BladeDtctDevs devs;
};

}  // namespace BladeDtctTest

#endif
