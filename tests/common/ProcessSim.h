#ifndef HAL_TESTS_PROCESSSIM_H
#define HAL_TESTS_PROCESSSIM_H

// A simulated backend and a fixture root for the whole test program, for
// tests of classes built on the process-wide device singletons (the switch
// card's CPLD and I2C devices, the parallel-port EEPROM): a singleton opens
// its node once and keeps the backend it was made under, so both have to
// outlive every test and the singletons themselves. Made on first use, which
// a fixture does before it creates anything, they are destroyed at exit
// after the singletons made later. A program that uses this must not install
// a backend of its own (ScopedSimBackend) anywhere.
//
// Tests attach their device models per test and take them off again; state
// the models keep across tests (the CPLD's call list, the EEPROM's command
// list) is read as a difference.

#include <string>

#include "TestFiles.h"
#include "base/HwBackend.h"
#include "base/SimCpld.h"

namespace HalTest {

class ProcessSim {
public:
    static ProcessSim& get() {
        static ProcessSim instance;
        return instance;
    }

    Hal::Hw::SimBackend& sim() { return m_hw.sim(); }
    HalTest::FixtureRoot& root() { return m_root; }
    // The host SMBus ("/dev/i2c-0") and the switch-card bus ("/dev/i2c/0").
    Hal::Hw::SimI2cBus& hostBus() { return *m_host; }
    Hal::Hw::SimI2cBus& sccpBus() { return *m_sccp; }

private:
    ProcessSim() {
        m_host = &m_hw.sim().i2cBus(node("/dev/i2c-0"));
        m_sccp = &m_hw.sim().i2cBus(node("/dev/i2c/0"));
        m_hw.sim().cpld().attach(node("/dev/cpld"));
    }
    std::string node(std::string const& rel) {
        m_root.write(rel, "");
        return m_root.file(rel);
    }

    HalTest::FixtureRoot m_root;
    Hal::Hw::ScopedSimBackend m_hw;
    Hal::Hw::SimI2cBus* m_host = nullptr;
    Hal::Hw::SimI2cBus* m_sccp = nullptr;
};

}  // namespace HalTest

#endif
