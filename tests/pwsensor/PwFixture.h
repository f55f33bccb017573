#ifndef HAL_TESTS_PWSENSOR_PWFIXTURE_H
#define HAL_TESTS_PWSENSOR_PWFIXTURE_H

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "LogLines.h"
#include "base/HwBackend.h"
#include "base/TimeSource.h"

namespace PwTest {

using Access = Hal::Hw::SimWinbondMonitor::RegAccess;

// The simulated port space with its hardware monitor, a fake clock and the
// log, for the services built on the super-I/O monitor.
class MonitorFixture : public ::testing::Test {
protected:
    Hal::Time::ScopedFakeSource clock;
    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogLines log;
    Hal::Hw::SimWinbondMonitor& mon = *hw.sim().board().monitor;

    std::vector<Access> writes() const {
        std::vector<Access> out;
        for (Access const& a : mon.log()) {
            if (a.write && a.reg != Hal::Hw::SimWinbondMonitor::kBankSelect) {
                out.push_back(a);
            }
        }
        return out;
    }
    // Register accesses other than the bank selection.
    std::vector<Access> reads() const {
        std::vector<Access> out;
        for (Access const& a : mon.log()) {
            if (!a.write && a.reg != Hal::Hw::SimWinbondMonitor::kBankSelect) {
                out.push_back(a);
            }
        }
        return out;
    }
    bool wrote(unsigned char reg) const {
        for (Access const& a : writes()) {
            if (a.reg == reg) {
                return true;
            }
        }
        return false;
    }
    // Whole seconds slept (the monitor's 10-us index pauses fall away).
    long secondsSlept() {
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::seconds>(clock.fake().slept()).count());
    }
};

}  // namespace PwTest

#endif
