#ifndef HAL_TESTS_CPLDBUSFIXTURE_H
#define HAL_TESTS_CPLDBUSFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "LogLines.h"
#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimI2cCpld.h"
#include "base/TimeSource.h"

namespace HalTest {

// The appliance board's "/dev/i2c-0" under a fixture root, with the board
// CPLD at 0x48 behind multiplexer 0x70 (channel 8) and behind 0x71 (channel
// 0x20); the simulated backend, the fake clock and the log for the test's
// life.
class CpldBusFixture : public ::testing::Test {
protected:
    CpldBusFixture() : bus(hw.sim().i2cBus(nodeAt("/dev/i2c-0"))) {
        bus.attach(0x70, &mux70);
        bus.attach(0x71, &mux71);
        mux70.attach(0x08, 0x48, &cpld);
        mux71.attach(0x20, 0x48, &cpld);
    }

    std::string nodeAt(std::string const& rel) {
        root.write(rel, "");
        return root.file(rel);
    }

    FixtureRoot root;
    Hal::Hw::ScopedSimBackend hw;
    Hal::Time::ScopedFakeSource clock;
    LogLines log;
    Hal::Hw::SimI2cBus& bus;
    Hal::Hw::SimI2cMux mux70;
    Hal::Hw::SimI2cMux mux71;
    Hal::Hw::SimI2cCpld cpld;
};

}  // namespace HalTest

#endif
