/*
 * Serves fan, processor, temperature and supply queries from two or three ADM1026 monitors behind
 * a multiplexer on the host I2C bus; every access is wrapped in an I2CMuxScope that selects the
 * monitor's channel while the scope lives. The constructor first probes the second monitor and, if
 * present, the KZR one; any exception there clears enabled, and from then on each query clears its
 * output and returns without touching the bus. Otherwise the first monitor is programmed and the
 * queries read it and the others. Results are built in a local vector and swapped into the
 * caller's vector after the reads.
 */
#include "svc/sensor/board/CaldrixSensSvc.h"

#include <algorithm>

#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "dev/i2c/I2CMuxScope.h"
#include "svc/sensor/Adm1026Regs.h"
#include "svc/sensor/AdmSupply.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

// Entries are grouped by monitor (0,0,0,1,2,2,2); getChassisTemp relies on equal monitors being
// adjacent and takes only the first four entries when there is no KZR module.
CaldrixSensImpl::TempSource const CaldrixSensImpl::kTemps[] = {
    {"Air Inlet", 0, 0x28},   {"Air Outlet", 0, 0x29}, {"ADM1026", 0, 0x1F},   {"2nd ADM1026", 1, 0x1F},
    {"KZR ADM1026", 2, 0x1F}, {"KZR FPGA", 2, 0x28},   {"KZR Board", 2, 0x29},
};
size_t const CaldrixSensImpl::kTempCount = sizeof kTemps / sizeof kTemps[0];

SensTempLimit const kK586TempLimits[4] = {
    {"Air Inlet", 8, 60}, {"Air Outlet", 9, 65}, {"ADM1026", 7, 72}, {"2nd ADM1026", 12, 72}};
SensTempLimit const kK651TempLimits[4] = {
    {"Air Inlet", 8, 60}, {"Air Outlet", 11, 65}, {"ADM1026", 7, 72}, {"2nd ADM1026", 12, 72}};
SensTempLimit const kK916TempLimits[7] = {
    {"Air Inlet", 8, 60},   {"Air Outlet", 11, 65}, {"ADM1026", 7, 72},   {"2nd ADM1026", 12, 72},
    {"KZR ADM1026", 0, 55}, {"KZR FPGA", 0, 80},    {"KZR Board", 0, 55},
};

// Static and atomic, so it is shared by every instance, and the exchange in getChassisFan lets
// only one failing query log per episode.
std::atomic<bool> CaldrixSensImpl::fanFailLogArmed{true};

namespace {

using namespace Adm1026;

char const kSrc[] = "sensor/CaldrixSensSvc";

int const kMux = 0x70;
int const kMainChannel = 0x10;
int const kKzrChannel = 0x40;
int const kRetries = 4;

uint8_t const kTempOffsets[] = {0x6E, 0x6F, 0x1E};

// What the register map offers: eight fan inputs with the CPU fans on the
// last two, two external sensors per monitor.
size_t const kFanInputs = 8;
size_t const kCpus = 2;

size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

int rd(I2cDev& dev, uint8_t reg) {
    return dev.smbRead(reg, kRetries);
}

void wr(I2cDev& dev, uint8_t reg, uint8_t value) {
    dev.smbWrite(reg, value, kRetries);
}

void zeroOffsets(I2cDev& dev) {
    for (uint8_t reg : kTempOffsets) {
        wr(dev, reg, 0);
    }
}

void logBadId(char const* name, int id) {
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSrc, __LINE__, true)
        << "Sensor Error: Unrecognized ID for " << name << " (" << id << ")" << std::endl;
}

}  // namespace

// adm1 and admKzr share address 0x2C; only the channel their scopes select tells them apart.
CaldrixSensImpl::CaldrixSensImpl(int numfan, int numtmp, int numpwr, int numcpu, bool hasKzr)
    : numfan(numfan),
      numtmp(numtmp),
      numpwr(numpwr),
      numcpu(numcpu),
      hasKzr(hasKzr),
      adm1(new I2cDev(HostI2cPath, 0x2C)),
      adm2(new I2cDev(HostI2cPath, 0x2E)),
      admKzr(new I2cDev(HostI2cPath, 0x2C)),
      enabled(true) {
    // Only the second and KZR probes are guarded; a failure while programming adm1 below is not
    // caught and leaves the constructor by exception.
    try {
        I2CMuxScope second(kMux, kMainChannel, *adm2);
        probe(*adm2, "ADM1026_2");
        if (hasKzr) {
            I2CMuxScope kzr(kMux, kKzrChannel, *admKzr);
            probe(*admKzr, "ADM1026_KZR");
        }
    } catch (...) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "ADM1026 I2C device not found. Disabling sensor service on this platform" << std::endl;
        enabled = false;
    }
    if (!enabled) {
        return;
    }
    I2CMuxScope first(kMux, kMainChannel, *adm1);
    int id = rd(*adm1, kId);
    if (id != kAdmId) {
        logBadId("ADM1026_1", id);
    }
    for (int n = 0; n < numfan; ++n) {
        wr(*adm1, static_cast<uint8_t>(kFanLimit + n), kFanLimitValue);
    }
    // Each divisor register is written to zero only when a read shows a non-zero value; cnvrtSpeed
    // accordingly passes 1 to tachRpm.
    for (uint8_t reg : {kDivisorLow, kDivisorHigh}) {
        if (rd(*adm1, reg) != 0) {
            wr(*adm1, reg, 0);
        }
    }
    wr(*adm1, kPwm, kPwmNormal);
    for (uint8_t reg = kAutoFanStart; reg < kAutoFanStart + 3; ++reg) {
        wr(*adm1, reg, kNoAutoFan);
    }
    for (uint8_t reg : {kGpioCfgLow, kGpioCfgHigh}) {
        if (rd(*adm1, reg) != kGpioCfg) {
            wr(*adm1, reg, kGpioCfg);
        }
    }
    int config = rd(*adm1, kConfig1);
    // Clears bit 6 and sets bit 0, keeping the other bits; for example, 0x40 becomes 0x01.
    wr(*adm1, kConfig1, static_cast<uint8_t>((config & 0xBF) | 0x01));
    zeroOffsets(*adm1);
}

CaldrixSensImpl::~CaldrixSensImpl() {
    admKzr.reset();
    adm2.reset();
    adm1.reset();
}

// A wrong ID is only logged, so the constructor still treats the monitor as present; otherwise bit
// 0 is set only if clear and the three offsets are zeroed.
void CaldrixSensImpl::probe(I2cDev& dev, char const* name) {
    int id = rd(dev, kId);
    if (id != kAdmId) {
        // Read all the same by the queries, but not programmed.
        logBadId(name, id);
        return;
    }
    int config = rd(dev, kConfig1);
    if ((config & 0x01) == 0) {
        wr(dev, kConfig1, static_cast<uint8_t>(config | 0x01));
    }
    zeroOffsets(dev);
}

uint32_t CaldrixSensImpl::cnvrtSpeed(uint8_t count) {
    return tachRpm(count, 1);
}

void CaldrixSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    // Sized from numfan, but only inputs below kFanInputs are read; any further entries stay
    // default-constructed.
    std::vector<FanStatus> list(countOf(numfan));
    if (!enabled) {
        fans.clear();
        return;
    }
    I2CMuxScope scope(kMux, kMainChannel, *adm1);
    int alarms = rd(*adm1, kFanAlarms);
    int failed = 0;
    for (size_t n = 0; n < list.size() && n < kFanInputs; ++n) {
        list[n].fan_speed = cnvrtSpeed(static_cast<uint8_t>(rd(*adm1, static_cast<uint8_t>(kFanCount + n))));
        // Bit n of the alarm register flags input n; for example, alarms 0x05 marks fans 0 and 2
        // bad and leaves failed at 2.
        list[n].status = (alarms >> n) & 1 ? SENSOR_BAD : SENSOR_GOOD;
        if (list[n].status == SENSOR_BAD) {
            ++failed;
        }
    }
    // The caller already holds the readings when the PWM write below runs, so a failing write
    // leaves them in place.
    fans.swap(list);
    if (failed == 0) {
        wr(*adm1, kPwm, kPwmNormal);
        fanFailLogArmed = true;
        return;
    }
    // One output drives every chassis fan: the others make up for the
    // failed ones at full speed.
    wr(*adm1, kPwm, kPwmFull);
    if (fanFailLogArmed.exchange(false)) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "Chassis fan failure detected: " << failed
            << " fan(s) failed. Turn remaining fans to full speed!" << std::endl;
    }
}

void CaldrixSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::vector<CpuStatus> list(countOf(numcpu));
    if (!enabled) {
        cpus.clear();
        return;
    }
    // At most kCpus processors are read; with numcpu 3, entry 2 stays default. Fans come from the
    // first monitor, temperatures from the second.
    size_t const decoded = std::min(list.size(), kCpus);
    {
        I2CMuxScope scope(kMux, kMainChannel, *adm1);
        for (size_t i = 0; i < decoded; ++i) {
            list[i].fan_speed =
                cnvrtSpeed(static_cast<uint8_t>(rd(*adm1, static_cast<uint8_t>(kCpuFanCount + i))));
        }
    }
    {
        I2CMuxScope scope(kMux, kMainChannel, *adm2);
        for (size_t i = 0; i < decoded; ++i) {
            list[i].temperature = static_cast<int8_t>(rd(*adm2, static_cast<uint8_t>(kExtTemp1 + i)));
        }
    }
    cpus.swap(list);
}

void CaldrixSensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    if (!enabled) {
        temps.clear();
        return;
    }
    TempStatus fresh;
    fresh.hi_limit = 75;
    std::vector<TempStatus> list(countOf(numtmp), fresh);
    // Seven entries with the KZR module, otherwise the first four from the two main-channel
    // monitors.
    size_t const available = hasKzr ? 7 : 4;
    int8_t values[7] = {};
    I2cDev* monitors[3] = {adm1.get(), adm2.get(), admKzr.get()};
    int const channels[3] = {kMainChannel, kMainChannel, kKzrChannel};
    // Monitor by monitor, each in its own scope.
    for (size_t i = 0; i < available;) {
        int m = kTemps[i].monitor;
        I2CMuxScope scope(kMux, channels[m], *monitors[m]);
        for (; i < available && kTemps[i].monitor == m; ++i) {
            values[i] = static_cast<int8_t>(rd(*monitors[m], kTemps[i].reg));
        }
    }
    // Extra requested entries are dropped, with a warning on every call.
    if (list.size() > available) {
        list.resize(available);
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSrc, __LINE__, true)
            << "Requesting " << numtmp
            << " chassis temperature sensors data.  The platform only support up to " << available
            << " temperature sensor monitoring." << std::endl;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].temperature = values[i];
        list[i].chassis = 1;
        list[i].location = kTemps[i].location;
    }
    temps.swap(list);
}

void CaldrixSensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::vector<PwrStatus> list(countOf(numpwr));
    if (!enabled) {
        pwrs.clear();
        return;
    }
    I2CMuxScope scope(kMux, kMainChannel, *adm1);
    decodeAdmSupplies(rd(*adm1, kSupplies), list);
    pwrs.swap(list);
}

int CaldrixSensImpl::idxOffset() const {
    return 0;
}

}  // namespace Hal
