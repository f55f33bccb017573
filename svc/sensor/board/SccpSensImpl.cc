/*
 * Reports the switch-card board's states from the shared CPLD and temperature sensor. Supply
 * states come from two-bit fields of one CPLD register, fan states from single bits of another,
 * and one board temperature from the sensor. The configured counts size the fan and supply
 * vectors, and the CPU vector is always emptied.
 */
#include "svc/sensor/board/SccpSensImpl.h"

#include <algorithm>

#include "dev/i2c/MkI2cDev.h"

namespace Hal {

namespace {

unsigned const kPsuReg = 3;
unsigned const kFanReg = 8;
// Each register keeps its states in bits 5..0.
unsigned const kStateBits = 0x3F;
int const kPsuFields = 3;
int const kFanBits = 6;
unsigned short const kTempReg = 0x00;
int const kRetries = 4;

// Clamps a configured count at zero, so a negative count gives an empty vector instead of a huge
// size_t.
size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

}  // namespace

SccpSensImpl::SccpSensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      m_sensor(&SccpSensI2cDev::Instance()),
      m_cpld(&SccpCpldDevHolder::Instance()) {}

SccpSensImpl::~SccpSensImpl() = default;

int SccpSensImpl::idxOffset() const {
    return 100;
}

int SccpSensImpl::getPowerSupplyStatus(int index) {
    // Index 3 reads the register all the same; its field lies past the bits
    // kept and always gives "absent".
    if (index < 0 || index > kPsuFields) {
        return SENSOR_NOT_PRESENT;
    }
    // Supply n sits in bits 2n+1..2n. For example, a register value of 0x19 keeps 0x19 after the
    // mask; for index 1 it shifts to 0x06 and masks to 2, which reads as bad.
    unsigned field = ((m_cpld->read(kPsuReg) & kStateBits) >> (2 * index)) & 0x3;
    switch (field) {
        case 0:
            return SENSOR_NOT_PRESENT;
        case 1:
            return SENSOR_GOOD;
        default:
            return SENSOR_BAD;
    }
}

void SccpSensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    pwrs.resize(countOf(numpwr));
    for (size_t i = 0; i < pwrs.size(); ++i) {
        pwrs[i].status = static_cast<uint32_t>(getPowerSupplyStatus(static_cast<int>(i)));
    }
}

void SccpSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    fans.resize(countOf(numfan));
    for (size_t i = 0; i < fans.size(); ++i) {
        fans[i].fan_speed = 0;
        if (i < static_cast<size_t>(kFanBits)) {
            // The register is read again for each fan, so the fans of one call may come from
            // different reads; the raw bit becomes the status.
            fans[i].status = ((m_cpld->read(kFanReg) & kStateBits) >> i) & 1u;
        } else {
            fans[i].status = SENSOR_NOT_PRESENT;
        }
    }
}

void SccpSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    cpus.clear();
}

void SccpSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    TempStatus fresh;
    fresh.hi_limit = 75;
    // The fill value reaches only an element added here, so a vector that already holds an entry
    // keeps that entry's old hi_limit.
    temps.resize(1, fresh);
    // The byte is taken as signed, so 0xF6 reads as -10.
    temps[0].temperature = static_cast<int8_t>(m_sensor->smbRead(kTempReg, kRetries));
    temps[0].chassis = 1;
    temps[0].location = "SCCP";
}

}  // namespace Hal
