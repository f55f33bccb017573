#ifndef HAL_TESTS_BLADEPLATFORM_BLADEPLATFORMFIXTURE_H
#define HAL_TESTS_BLADEPLATFORM_BLADEPLATFORMFIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "ChassisFixture.h"
#include "base/HwBackend.h"
#include "base/SimParport.h"
#include "dev/net/NetLnkSock.h"
#include "dev/pport/PPortFpga.h"
#include "svc/platform/VoltranePlatformSvc.h"

namespace BladePlatformTest {

using namespace ChassisTest;
using HalSim::SimChassisCan;

const uint8_t kSpr = 15;
const uint8_t kFanPic = 0x40;
// Host CAN id 9: the blade sits in slot 3.
const uint8_t kSlot3Host = 9;
const unsigned kTrqBase = 0xE400;

const char kCpuInfo[] = "processor\t: 0\nmodel name\t: Test CPU\nphysical id\t: 0\ncpu cores\t: 1\n";

// A CPLD block of the given revision: r0 to r9, then r10 to r15.
inline Bytes cpldBlock(uint8_t rev, uint8_t r9, Bytes counters = {}, uint8_t presA = 0x04) {
    Bytes b = {presA, 0, 0, 0, 0, 0, 0, 0, rev, r9};
    counters.resize(6, 0);
    b.insert(b.end(), counters.begin(), counters.end());
    return b;
}

// The simulated chassis with a blade in slot 3 of a 4-slot chassis (CPLD
// revision 18, r9 = 0x0A), simulated ports (the parallel-port FPGA's
// southbridge appears when the FPGA is first asked for), and a service of type T over the fixture's devices.
template <class T = Hal::VoltranePlatformSvc>
class ServiceFixture : public Fixture {
protected:
    void SetUp() override {
        daemon.setIds(1, {kSlot3Host, kOwn, kSpr});
        daemon.setIds(2, {kSlot3Host, kOwn, kSpr});
        Fixture::SetUp();
        root.write("/dev/parport0", "");
        root.write("/proc/cpuinfo", kCpuInfo);
        Hal::VoltranePlatformSvc::forgetBackplaneSpeed();
        setCpld(cpldBlock(18, 0x0A));
        makeSvc();
    }
    void TearDown() override {
        svc.reset();
        fpgaDev.reset();
        Fixture::TearDown();
    }

    Hal::VoltraneDevices devices() {
        Hal::VoltraneDevices d;
        d.netLnk = &Hal::NetLnkSock::instance();
        d.canCmd = bus1.get();
        d.seeprom = seeprom.get();
        d.cpld = cpld.get();
        d.bus2 = [this]() -> Hal::CanPicCmdDev& { return *bus2; };
        d.fpga = [this]() -> Hal::PPortFpga& {
            if (!fpgaDev) {
                if (fpgaPresent) {
                    hw.sim().parport().addSouthbridge(2, 7, kTrqBase);
                }
                fpgaDev.reset(new Hal::PPortFpga());
            }
            return *fpgaDev;
        };
        return d;
    }
    virtual void makeSvc() { svc.reset(new T(devices())); }

    // The blade's CPLD shows `block` from the next read on.
    void setCpld(const Bytes& block) {
        sim->ownPic().setCpld(block);
        cpld->clearAllCached(*bus1, 0);
    }

    // The blade gets the CAN ids `host` and so on (bus 1), and a new service.
    void reopen(uint8_t host) {
        svc.reset();
        bus1.reset();
        daemon.setIds(1, {host, kOwn, kSpr});
        bus1.reset(new Hal::MkCanPicCmdDev<1040, false, 1>());
        cpld.reset(new Hal::VoltraneCpldDev());
        seeprom.reset(new Hal::VoltraneSeeprom(*bus1, *bus2, seepromDev, *cpld));
        makeSvc();
    }

    std::size_t cpldReads() { return SimChassisCan::count(sim->ownPic(), 0x40); }

    Hal::Hw::ScopedSimBackend hw;
    // Without it the blade has no southbridge for the FPGA.
    bool fpgaPresent = true;
    std::unique_ptr<Hal::PPortFpga> fpgaDev;
    std::unique_ptr<T> svc;
};

}  // namespace BladePlatformTest

#endif
