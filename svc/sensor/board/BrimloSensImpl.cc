/*
 * Reads the board's fan speeds, fan fault bits and temperatures from one shared hardware monitor
 * over SMBus, each access retried up to kRetries times. The constructor programs the monitor once:
 * first the count limit of every fan, then the start bit. After that, each query reads as many
 * consecutive registers as the base's counts ask for and fills the caller's vector in place.
 */
#include "svc/sensor/board/BrimloSensImpl.h"

#include <algorithm>
#include <string>

#include "dev/i2c/MkI2cDev.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

namespace {

unsigned short const kConfig = 0x00;
unsigned char const kStart = 0x01;
unsigned short const kFanFaults = 0x22;
unsigned short const kTemp = 0x28;
unsigned short const kFanCount = 0x38;
unsigned short const kFanLimit = 0x60;
unsigned char const kFanLimitValue = 0xE1;
int const kRetries = 4;
// The fans count at divisor 2.
unsigned const kFanMultiplier = 2;

// Clamps a negative count to zero (for example, -3 gives 0), so resize and the loops never receive
// a huge size_t.
size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

}  // namespace

BrimloSensImpl::BrimloSensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : SccpSensImpl(numfan, numtmp, numpwr, numcpu), m_adm(&Adm1026I2cDev::Instance()) {
    for (size_t i = 0; i < countOf(numfan); ++i) {
        m_adm->smbWrite(static_cast<unsigned short>(kFanLimit + i), kFanLimitValue, kRetries);
    }
    int config = m_adm->smbRead(kConfig, kRetries);
    // Read-modify-write keeps the other configuration bits; only kStart is added.
    m_adm->smbWrite(kConfig, static_cast<unsigned char>(config | kStart), kRetries);
}

BrimloSensImpl::~BrimloSensImpl() = default;

uint32_t BrimloSensImpl::cnvrtSpeed(unsigned char count) {
    return tachRpm(count, kFanMultiplier);
}

void BrimloSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    fans.resize(countOf(numfan));
    int const faults = m_adm->smbRead(kFanFaults, kRetries);
    for (size_t i = 0; i < fans.size(); ++i) {
        int count = m_adm->smbRead(static_cast<unsigned short>(kFanCount + i), kRetries);
        fans[i].fan_speed = cnvrtSpeed(static_cast<unsigned char>(count));
        // The fault register has a bit for each of the chip's eight fans.
        bool const failed = i < 8 && ((faults >> i) & 1) != 0;
        fans[i].status = failed ? SENSOR_BAD : SENSOR_GOOD;
    }
}

void BrimloSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    TempStatus fresh;
    fresh.hi_limit = 75;
    // resize fills only the entries it appends with fresh, so entries the caller already had keep
    // their old hi_limit; temperature, chassis and location are overwritten below for every entry.
    temps.resize(countOf(numtmp), fresh);
    for (size_t i = 0; i < temps.size(); ++i) {
        temps[i].temperature =
            static_cast<int8_t>(m_adm->smbRead(static_cast<unsigned short>(kTemp + i), kRetries));
        temps[i].chassis = 1;
        temps[i].location = "SCCP " + std::to_string(i + 1);
    }
}

}  // namespace Hal
