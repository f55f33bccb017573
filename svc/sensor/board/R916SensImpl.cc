/*
 * Reads the R916 board's single chassis temperature, chassis fan, processor and power summary from
 * the super-I/O monitor of PwBaseSensSvc. The constructor enters seven rails, sets the fan
 * divisors and waits. Every query holds the base's mutex, and counts above what the board has
 * raise BadParmSvcErr.
 */
#include "svc/sensor/board/R916SensImpl.h"

#include <algorithm>
#include <mutex>

#include "core/SvcErr.h"
#include "norv/SysExeCmd.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

// Rows with bank 0 are read from the plain register; the other rows are read from bank 5 of the
// monitor.
R916SensImpl::RailRow const R916SensImpl::kRails[] = {
    {"VCORE", VCORE, 1100, 990, 1210, 69, 0, 0x20},
    {"PLUS_12V", PLUS_12V, 12000, 10800, 13200, 111, 0, 0x21},
    {"PLUS_1_8V", PLUS_1_8V, 1800, 1620, 1980, 98, 0, 0x22},
    {"MAIN_3_3V", MAIN_3_3V, 3300, 2970, 3630, 113, 0, 0x24},
    {"VCCP", VCCP, 5000, 4500, 5500, 186, 0, 0x23},
    {"VBAT", VBAT, 3300, 2970, 3630, 202, 5, 0x51},
    {"PLUS_5VSB", PLUS_5VSB, 5000, 4500, 5500, 183, 5, 0x50},
};
size_t const R916SensImpl::kRailCount = sizeof kRails / sizeof kRails[0];

namespace {

unsigned char const kSysTemp = 0x27;
unsigned char const kChassisFanCount = 0x28;
unsigned char const kCpuFanCount = 0x29;
unsigned char const kCpuTempBank = 1;
unsigned char const kCpuTemp = 0x50;

// The fans count with divisor 2 once the set-up has run.
unsigned const kFanMultiplier = 2;

size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

}  // namespace

R916SensImpl::R916SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : numfan(numfan), numtmp(numtmp), numpwr(numpwr), numcpu(numcpu) {
    loadRails(kRails, kRailCount);
    setUpFans();
    // Readings made with the new divisors take the monitor a moment.
    norvcpp::SysExeCmd().wait(1);
}

R916SensImpl::~R916SensImpl() = default;

void R916SensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    std::lock_guard<DevMutex> lock(mutex());
    TempStatus fresh;
    fresh.hi_limit = 75;
    // resize fills only entries beyond the vector's current size with fresh; entries already
    // present keep their contents, and a zero count empties the vector.
    temps.resize(countOf(numtmp), fresh);
    if (numtmp > 1) {
        throw BadParmSvcErr("R916 Sensor: exceeded temperature sensor count limit");
    }
    if (numtmp == 1) {
        temps[0].temperature = static_cast<int8_t>(monitor().read_reg(kSysTemp));
        temps[0].chassis = 1;
        temps[0].location = "SYSTIN";
    }
}

void R916SensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> lock(mutex());
    std::vector<FanStatus> list(countOf(numfan));
    if (numfan > 1) {
        throw BadParmSvcErr("R916 Sensor: exceeded fan count limit");
    }
    if (!list.empty()) {
        list[0].fan_speed = tachRpm(monitor().read_reg(kChassisFanCount), kFanMultiplier);
        // A speed of 0 is the only case reported bad.
        list[0].status = list[0].fan_speed != 0 ? SENSOR_GOOD : SENSOR_BAD;
    }
    fans.swap(list);
}

void R916SensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> lock(mutex());
    if (numcpu > 1) {
        throw BadParmSvcErr("R916 Sensor: exceeded cpu limit");
    }
    if (numcpu < 1) {
        // No processor to report: the board's only record is not written.
        cpus.clear();
        return;
    }
    // With numcpu exactly 1, the vector becomes one entry holding the fan speed from the count
    // register and the signed temperature from bank 1.
    uint32_t speed = tachRpm(monitor().read_reg(kCpuFanCount), kFanMultiplier);
    int8_t temp = static_cast<int8_t>(monitor().read_bank_reg(kCpuTempBank, kCpuTemp));
    cpus.resize(countOf(numcpu));
    cpus[0].temperature = temp;
    cpus[0].fan_speed = speed;
}

void R916SensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::lock_guard<DevMutex> lock(mutex());
    pwrs.resize(countOf(numpwr));
    // The rails are read before the count check and the early return, so their raw bytes refresh
    // on every call.
    for (size_t i = 0; i < kRailCount; ++i) {
        RailRow const& r = kRails[i];
        rails()[r.name].raw =
            r.bank == 0 ? monitor().read_reg(r.reg) : monitor().read_bank_reg(r.bank, r.reg);
    }
    if (numpwr > 2) {
        throw BadParmSvcErr("R916 Sensor: exceeded powersupply count limit");
    }
    if (pwrs.empty()) {
        return;
    }
    // Only the first supply entry gets a status, GOOD unless any of the seven rails is out of
    // range; a second entry keeps the PwrStatus defaults.
    pwrs[0].status = SENSOR_GOOD;
    if (!railsInRange()) {
        pwrs[0].status = SENSOR_BAD;
    }
}

}  // namespace Hal
