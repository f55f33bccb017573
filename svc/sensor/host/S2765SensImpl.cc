/*
 * Reads the S2765 board through three monitors at 0x29, 0x2A and 0x2B and the shared EEPROM. The
 * constructor runs each monitor's set-up in turn, with a pause after each. Fan failure bits come
 * from the first two monitors, and CPU fan speed and temperature from the first and third. Supply
 * state comes from a board word in the EEPROM and, where that word says so, from a signal register
 * at 0x2F. The fan, CPU and supply getters build a fresh vector and swap it in only at the end, so
 * an error leaves the caller's vector unchanged.
 */
#include "svc/sensor/host/S2765SensImpl.h"

#include <algorithm>
#include <mutex>

#include "core/DevErr.h"
#include "core/DevPaths.h"
#include "core/SvcErr.h"
#include "norv/SysExeCmd.h"

namespace Hal {

namespace {

unsigned char const kBankSelect = 0x4E;

// Every set-up selects bank 0 and sets the fan divisor bits of 0x47 first.
HostStep const kWinbond1[] = {
    {HostStep::kWrite, 0, kBankSelect, 0x00, 0, 0}, {HostStep::kMerge, 0, 0x47, 0xA0, 0x0F, 0},
    {HostStep::kMerge, 0, 0x4B, 0x80, 0x3F, 0},     {HostStep::kWrite, 0, 0x3D, 0x87, 0, 0},
    {HostStep::kWrite, 0, 0x59, 0x40, 0, 0},        {HostStep::kWrite, 0, 0x5D, 0x0E, 0, 0},
};
HostStep const kWinbond2[] = {
    {HostStep::kWrite, 0, kBankSelect, 0x00, 0, 0},
    {HostStep::kMerge, 0, 0x47, 0xA0, 0x0F, 0},
    {HostStep::kWrite, 0, 0x3B, 0x87, 0, 0},
    {HostStep::kWrite, 0, 0x3C, 0x87, 0, 0},
};
HostStep const kWinbond3[] = {
    {HostStep::kWrite, 0, kBankSelect, 0x00, 0, 0},
    {HostStep::kMerge, 0, 0x47, 0xA0, 0x0F, 0},
    {HostStep::kWrite, 0, 0x59, 0x20, 0, 0},
    {HostStep::kWrite, 0, 0x5D, 0x0E, 0, 0},
};

int const kSetUpPause = 2;

// The word whose bit 0 tells that the board has the supply signals at 0x2F.
uint32_t const kPsuWord = 0x148;
unsigned const kPsuSignals = 0x2F;
unsigned char const kPsuSignalReg = 0x47;

// Clamps a configured count at zero, so a negative count gives an empty list.
size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

// Runs a step list on one monitor; every step must name monitor 0, the list's only entry.
template <size_t N>
void runOn(I2cDev& dev, HostStep const (&steps)[N]) {
    I2cDev* devs[1] = {&dev};
    runHostSteps(devs, steps, N);
}

}  // namespace

S2765SensImpl::S2765SensImpl(int numfan, int numpwr, int numcpu)
    : numfan(numfan),
      numpwr(numpwr),
      numcpu(numcpu),
      m_first(new I2cDev(HostI2cPath, 0x29)),
      m_second(new I2cDev(HostI2cPath, 0x2A)),
      m_third(new I2cDev(HostI2cPath, 0x2B)),
      m_eeprom(&PPEepromDevHolder::Instance()) {
    // With a pause after each set-up, construction takes at least six seconds.
    norvcpp::SysExeCmd runner;
    initWinbond1();
    runner.wait(kSetUpPause);
    initWinbond2();
    runner.wait(kSetUpPause);
    initWinbond3();
    runner.wait(kSetUpPause);
}

S2765SensImpl::~S2765SensImpl() = default;

void S2765SensImpl::initWinbond1() {
    runOn(*m_first, kWinbond1);
}

void S2765SensImpl::initWinbond2() {
    runOn(*m_second, kWinbond2);
}

void S2765SensImpl::initWinbond3() {
    runOn(*m_third, kWinbond3);
}

// A count of 0 gives 0. A count of 150 gives 1350000 / 600 = 2250, and a count of 255 gives 1323.
int S2765SensImpl::cnvrtSpeed(unsigned char count) {
    if (count == 0) {
        return 0;
    }
    return 1350000 / (4 * static_cast<int>(count));
}

// Selects the bank on every call, without tracking the current one. Callers hold the monitor's
// lock around it, so no other holder of that lock can come between the select and the read.
int S2765SensImpl::readBanked(I2cDev& dev, unsigned char bank, unsigned char reg) {
    dev.smbWrite(kBankSelect, bank, kHostRetries);
    return dev.smbRead(reg, kHostRetries);
}

void S2765SensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    std::vector<FanStatus> list(countOf(numfan));
    // The list is built before the limit test. A count of 0 or less reads nothing and returns an
    // empty vector.
    if (numfan > 3) {
        throw BadParmSvcErr("S2765 Sensor: exceeded fan count limit");
    }
    // Only failure bits: a set bit is a failed fan.
    if (numfan >= 1) {
        std::lock_guard<DevMutex> lock(m_first->instLock());
        int bits = readBanked(*m_first, 4, 0x5A);
        // A clear bit 3 of register 0x5A in bank 4 on the first monitor means the first fan is
        // good.
        list[0].status = (bits & 0x08) == 0 ? SENSOR_GOOD : SENSOR_BAD;
    }
    if (numfan >= 2) {
        std::lock_guard<DevMutex> lock(m_second->instLock());
        int bits = readBanked(*m_second, 4, 0x59);
        list[1].status = (bits & 0x40) == 0 ? SENSOR_GOOD : SENSOR_BAD;
        // The third fan comes from bit 7 of the same read that gives the second fan's bit 6.
        if (numfan == 3) {
            list[2].status = (bits & 0x80) == 0 ? SENSOR_GOOD : SENSOR_BAD;
        }
    }
    fans.swap(list);
}

void S2765SensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::vector<CpuStatus> list(countOf(numcpu));
    if (numcpu > 2) {
        throw BadParmSvcErr("S2765 Sensor: exceeded cpu limit");
    }
    if (numcpu >= 1) {
        std::lock_guard<DevMutex> lock(m_first->instLock());
        list[0].fan_speed =
            static_cast<uint32_t>(cnvrtSpeed(static_cast<unsigned char>(readBanked(*m_first, 0, 0x28))));
        list[0].temperature = static_cast<int8_t>(readBanked(*m_first, 2, 0x50));
    }
    // The second CPU is read from the third monitor, in banks 0 and 1; the second monitor serves
    // no CPU.
    if (numcpu == 2) {
        std::lock_guard<DevMutex> lock(m_third->instLock());
        list[1].fan_speed =
            static_cast<uint32_t>(cnvrtSpeed(static_cast<unsigned char>(readBanked(*m_third, 0, 0x29))));
        list[1].temperature = static_cast<int8_t>(readBanked(*m_third, 1, 0x50));
    }
    cpus.swap(list);
}

void S2765SensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    temps.clear();
}

void S2765SensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::vector<PwrStatus> list(countOf(numpwr));
    if (numpwr > 2) {
        throw BadParmSvcErr("S2765 Sensor: exceeded power supply limit");
    }
    // A single supply is reported good without any read.
    if (numpwr == 1) {
        list[0].status = SENSOR_GOOD;
    } else if (numpwr == 2) {
        // When bit 0 is clear, only the first entry is set; the second keeps the status its
        // default construction gives.
        if ((m_eeprom->read(kPsuWord) & 0x01) == 0) {
            list[0].status = SENSOR_GOOD;
        } else {
            // Opens the signal device anew on each call; 0 retries means a single attempt.
            I2cDev signals(HostI2cPath, kPsuSignals);
            try {
                int bits = signals.smbRead(kPsuSignalReg, 0);
                // The raw bits become the statuses: bit 0 for the first supply, bit 1 for the
                // second.
                list[0].status = static_cast<uint32_t>(bits & 0x01);
                list[1].status = static_cast<uint32_t>((bits >> 1) & 0x01);
            } catch (DevErr const&) {
                // One attempt only; without the signals the first supply is
                // taken to run, as on a board without them.
                list[0].status = SENSOR_GOOD;
            }
        }
    }
    pwrs.swap(list);
}

}  // namespace Hal
