/*
 * Drives the ASIC and CAM resets by a read-modify-write of one CPLD register, and forwards SDRAM
 * queries to ZivoSvcImpl. Zivo10Svc adds the start-up writes over its own I2C device after each
 * release of the chip reset.
 */
#include "svc/zivo/ZivoSccpSvc.h"

#include <mutex>

namespace Hal {

namespace {

unsigned int const kResetReg = 5;
uint8_t const kChipBit = 0x04;
uint8_t const kCamBit = 0x08;

struct StartupWrite {
    unsigned short reg;
    unsigned value;
};
StartupWrite const kStartup[] = {{0x2A3, 0x02A30260}, {0x300, 0}, {0x301, 1}};

}  // namespace

ZivoSccpSvc::ZivoSccpSvc(SccpCpldDev& cpld, I2cDev& spd) : cpld(cpld), impl(spd) {}

ZivoSccpSvc::~ZivoSccpSvc() = default;

void ZivoSccpSvc::setResetBit(uint8_t bit, bool hold) {
    // The lock covers both the read and the write, so no other CPLD user can change register 5
    // between them.
    std::lock_guard<DevMutex> lock(cpld.instLock());
    unsigned value = cpld.read(kResetReg);
    // Hold clears the bit and release sets it. For example, 0x0F held with kChipBit gives 0x0B,
    // and 0x03 released gives 0x07.
    value = hold ? (value & ~unsigned(bit)) : (value | bit);
    cpld.write(kResetReg, value & 0xFF);
}

void ZivoSccpSvc::resetChip(bool hold) {
    setResetBit(kChipBit, hold);
}

void ZivoSccpSvc::resetCam(bool hold) {
    setResetBit(kCamBit, hold);
}

void ZivoSccpSvc::getSdramData(uint8_t& rowBits, uint8_t& colBits, uint8_t& ranks, uint8_t& width,
                               uint8_t& banks, uint8_t& density) {
    impl.getSdramData(rowBits, colBits, ranks, width, banks, density);
}

Zivo10Svc::Zivo10Svc(SccpCpldDev& cpld, I2cDev& spd, I2cDev& asic) : ZivoSccpSvc(cpld, spd), asic(asic) {}

Zivo10Svc::~Zivo10Svc() = default;

void Zivo10Svc::resetChip(bool hold) {
    ZivoSccpSvc::resetChip(hold);
    // Only a release is followed by the start-up writes.
    if (hold) {
        return;
    }
    // The writes go out in table order, and a throwing write stops the loop.
    for (StartupWrite const& w : kStartup) {
        asic.write(w.reg, w.value);
    }
}

const char* Zivo10Svc::getVersion() const {
    return "10";
}

}  // namespace Hal
