#ifndef HAL_TESTS_LOPPLATFORM_LOPPLATFORMFIXTURE_H
#define HAL_TESTS_LOPPLATFORM_LOPPLATFORMFIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "LogLines.h"
#include "LopFixture.h"
#include "base/HwBackend.h"
#include "dev/lop/MkLopCmdDev.h"
#include "dev/lop/SaskelSeepromDev.h"
#include "dev/lop/UlvarethSeepromDev.h"
#include "svc/platform/GalmuthPlatformSvc.h"
#include "svc/platform/OstravinPlatformSvc.h"
#include "svc/platform/SaskelPlatformSvc.h"
#include "svc/platform/UlvarethPlatformSvc.h"
#include "svc/sensor/lop/LopCpldHlprs.h"

namespace LopPlatformTest {

using LopTest::Bytes;

const uint8_t kOwn = 0xFF;
const uint8_t kZrq = 0x10;

const char kCpuInfo[] = "processor\t: 0\nmodel name\t: Test CPU\nphysical id\t: 0\ncpu cores\t: 1\n";

// A running simulated LOP, the devices over it, the simulated port bus (the
// services own a CMOS accessor) and the log collected.
class Fixture : public LopTest::Fixture {
protected:
    void SetUp() override {
        LopTest::Fixture::SetUp();
        root.write("/proc/cpuinfo", kCpuInfo);
        lop.reset(new Hal::MkLopCmdDev<1040>());
        ulvSeeprom.reset(new Hal::UlvarethSeepromDev(*lop));
        sasSeeprom.reset(new Hal::SaskelSeepromDev(*lop));
        cpld.reset(new Hal::LopCpldHlprs(*lop));
    }
    void TearDown() override {
        cpld.reset();
        sasSeeprom.reset();
        ulvSeeprom.reset();
        lop.reset();
    }

    std::unique_ptr<Hal::UlvarethPlatformSvc> ulvareth() {
        return std::make_unique<Hal::UlvarethPlatformSvc>(*lop, *ulvSeeprom, *cpld);
    }
    template <class Svc = Hal::SaskelPlatformSvc>
    std::unique_ptr<Svc> saskel() {
        return std::make_unique<Svc>(*lop, *sasSeeprom, *cpld);
    }

    // The LOP commands recorded (the daemon's header taken off).
    std::vector<Bytes> commands() {
        std::vector<Bytes> out;
        for (const HalSim::SimLopDatagram& d : daemon.received()) {
            if (d.bytes.size() >= 18 && d.bytes[2] == 1) {
                out.emplace_back(d.bytes.begin() + 8, d.bytes.end());
            }
        }
        return out;
    }
    // The recorded commands of `action` to `objId`.
    std::vector<Bytes> commands(uint8_t action, uint16_t objId) {
        std::vector<Bytes> out;
        for (const Bytes& c : commands()) {
            if (c[0] == action && (c[1] | (c[2] << 8)) == objId) {
                out.push_back(c);
            }
        }
        return out;
    }
    // Makes every command the daemon receives go unanswered.
    void silence() {
        HalSim::SimLopFaults f;
        f.silent = true;
        daemon.setFaults(f);
    }

    Hal::Hw::ScopedSimBackend hw;
    HalTest::LogLines logs;
    std::unique_ptr<Hal::MkLopCmdDev<1040>> lop;
    std::unique_ptr<Hal::UlvarethSeepromDev> ulvSeeprom;
    std::unique_ptr<Hal::SaskelSeepromDev> sasSeeprom;
    std::unique_ptr<Hal::LopCpldHlprs> cpld;
};

// A blade-status record of `size` bytes whose status word is `word`.
inline Bytes bladeRecord(uint16_t word, std::size_t size) {
    Bytes b(size, 0);
    b[0] = static_cast<uint8_t>(word & 0xFF);
    b[1] = static_cast<uint8_t>(word >> 8);
    return b;
}

// An alert as the daemon delivers it.
inline Bytes alert(uint16_t objId, uint8_t source, const Bytes& data) {
    return HalSim::SimLopDaemon::lopDatagram(0, 0, 3, objId, 0, source, 0, static_cast<uint16_t>(data.size()),
                                             data);
}

}  // namespace LopPlatformTest

#endif
