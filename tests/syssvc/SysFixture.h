#ifndef HAL_TESTS_SYSSVC_SYSFIXTURE_H
#define HAL_TESTS_SYSSVC_SYSFIXTURE_H

// A board for the system services: the simulated port space with its CMOS
// banks, SMI handler and GPIO level register, the host bus "/dev/i2c-0" with
// the multiplexers 0x70 and 0x71 and an I/O expander at 0x74 behind channel
// 4 of each, the command recorder (the boot-loader and BIOS tools), the fake
// clock and the log.

#include <string>
#include <vector>

#include "AdmFixture.h"
#include "PortTrace.h"
#include "base/CommandRunner.h"
#include "base/SimPortIo.h"
#include "core/DevMutex.h"

namespace SysTest {

typedef std::vector<std::string> Ops;

// The BIOS's settings behind its SMI handler.
unsigned int const kNetBootSetting = 1;

class SysFixture : public AdmTest::AdmFixture {
protected:
    static constexpr unsigned kExpander = 0x74;
    static constexpr uint8_t kExpanderChannel = 0x04;

    SysFixture() {
        mux70.attach(kExpanderChannel, kExpander, &expander70);
        mux71.attach(kExpanderChannel, kExpander, &expander71);
        // The network-boot commands both SMI BIOSes know.
        auto& smi = *hw.sim().board().smi;
        smi.onStore(0x74, kNetBootSetting, 1);
        smi.onStore(0x7C, kNetBootSetting, 1);
        smi.onStore(0x73, kNetBootSetting, 0);
        smi.onFetch(0x7B, kNetBootSetting);
    }

    Hal::Hw::SimPortSpace& ports() { return hw.sim().ports(); }
    Hal::Hw::SimCmosBank& bank(unsigned i) { return *hw.sim().board().cmos[i]; }

    // The granted port accesses since the last clear: "72<37" a byte
    // written, "73>30" a byte read, dwords alike with eight digits.
    Ops portOps() { return HalTest::portOps(ports()); }

    static bool heldElsewhere(Hal::DevMutex& m) { return HalTest::heldElsewhere(m); }

    std::vector<std::string> commands() { return cmds.rec().commands(); }

    Hal::Cmd::ScopedRecordingRunner cmds;
    Hal::Hw::SimI2cRegisters expander70;
    Hal::Hw::SimI2cRegisters expander71;
};

}  // namespace SysTest

#endif
