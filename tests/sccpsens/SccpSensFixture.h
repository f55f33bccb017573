#ifndef HAL_TESTS_SCCPSENS_SCCPSENSFIXTURE_H
#define HAL_TESTS_SCCPSENS_SCCPSENSFIXTURE_H

#include <gtest/gtest.h>

#include <chrono>

#include "LogLines.h"
#include "ProcessSim.h"
#include "base/SimCpld.h"
#include "base/SimI2c.h"
#include "base/TimeSource.h"

namespace SccpSens {

// The switch card's CPLD and its temperature sensor at 0x4E on "/dev/i2c/0",
// in the program-wide simulation that the shared devices need; the models'
// state is put back after each test.
class SccpFixture : public ::testing::Test {
protected:
    static constexpr unsigned kSensorAddr = 0x4E;
    static constexpr unsigned kPsuReg = 3;
    static constexpr unsigned kFanReg = 8;

    SccpFixture() : ps(HalTest::ProcessSim::get()) {
        ps.sccpBus().attach(kSensorAddr, &sensor);
        ps.sccpBus().clearTrace();
    }
    ~SccpFixture() override {
        ps.sccpBus().attach(kSensorAddr, nullptr);
        cpld().fail(0);
        cpld().setReg(kPsuReg, 0);
        cpld().setReg(kFanReg, 0);
    }
    Hal::Hw::SimCpld& cpld() { return ps.sim().cpld(); }
    size_t cpldCalls() { return cpld().calls().size(); }
    std::chrono::nanoseconds slept() { return clock.fake().slept(); }

    HalTest::ProcessSim& ps;
    Hal::Time::ScopedFakeSource clock;
    HalTest::LogLines log;
    Hal::Hw::SimI2cRegisters sensor;
};

}  // namespace SccpSens

#endif
