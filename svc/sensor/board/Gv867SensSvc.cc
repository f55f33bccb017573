/*
 * Reads the board's fans, processor, temperatures and rail summary from a super-I/O hardware
 * monitor reached through the base's monitor(), each query holding the base's mutex for its whole
 * run. The constructor hands the rail table and fan setup to the base, then waits for readings
 * taken with the new divisors. Each query compares its requested count with a fixed limit equal to
 * its table's row count and throws BadParmSvcErr above it.
 */
#include "svc/sensor/board/Gv867SensSvc.h"

#include <algorithm>
#include <mutex>

#include "core/SvcErr.h"
#include "norv/SysExeCmd.h"
#include "svc/sensor/FanSpeed.h"

namespace Hal {

// The rows go to the base's loadRails at construction and to readRails on each power query, which
// interpret their columns.
Gv867SensImpl::RailRow const Gv867SensImpl::kRails[] = {
    {"VCORE", VCORE, 1400, 1260, 1540, 87, 0, 0x20},
    {"PLUS_12V", PLUS_12V, 12000, 10800, 13200, 196, 0, 0x21},
    {"PLUS_2_5V", PLUS_2_5V, 2500, 2250, 2750, 156, 0, 0x22},
    {"MAIN_3_3V", MAIN_3_3V, 3300, 2970, 3630, 206, 0, 0x24},
    {"VCCP", VCCP, 5000, 4500, 5500, 186, 0, 0x23},
    {"VBAT", VBAT, 3300, 2970, 3630, 208, 5, 0x51},
    {"PLUS_5VSB", PLUS_5VSB, 5000, 4500, 5500, 185, 5, 0x50},
};
size_t const Gv867SensImpl::kRailCount = sizeof kRails / sizeof kRails[0];

namespace {

// A fan's count register and how many times it counts.
struct FanSource {
    unsigned char reg;
    unsigned multiplier;
};
// Two chassis fans, matching kFanLimit; each multiplier is passed to tachRpm with the count.
FanSource const kFans[] = {{0x28, 4}, {0x2A, 1}};
FanSource const kCpuFan = {0x29, 4};

// A temperature is a reading plus a correction, both bytes, added modulo 256.
// The register between reading and correction is read too, as the board's
// software always did, and not used.
struct TempSource {
    unsigned char bank, reg;
    bool readNext;
    unsigned char offsetBank, offsetReg;
    char const* location;
};
TempSource const kCpuTemp = {1, 0x50, true, 4, 0x55, nullptr};
TempSource const kTemps[] = {{0, 0x27, false, 4, 0x54, "SYSTIN"}, {2, 0x50, true, 4, 0x56, "AUXTIN"}};

int const kFanLimit = 2;
int const kCpuLimit = 1;
int const kTempLimit = 2;
int const kPwrLimit = 1;

size_t countOf(int n) {
    return static_cast<size_t>(std::max(0, n));
}

// Sums reading and correction as unsigned char, then reinterprets the result as signed: reading
// 0x1E plus correction 0xFE gives 0x1C, that is 28, so 0xFE acts as -2. Bank 0 uses read_reg,
// other banks use read_bank_reg.
int8_t readTemp(WinbondDev& mon, TempSource const& t) {
    unsigned char a = t.bank == 0 ? mon.read_reg(t.reg) : mon.read_bank_reg(t.bank, t.reg);
    if (t.readNext) {
        mon.read_bank_reg(t.bank, static_cast<unsigned char>(t.reg + 1));
    }
    unsigned char b = mon.read_bank_reg(t.offsetBank, t.offsetReg);
    return static_cast<int8_t>(static_cast<unsigned char>(a + b));
}

}  // namespace

Gv867SensImpl::Gv867SensImpl(int numfan, int numtmp, int numpwr, int numcpu)
    : numfan(numfan), numtmp(numtmp), numpwr(numpwr), numcpu(numcpu) {
    loadRails(kRails, kRailCount);
    setUpFans();
    // Readings made with the new divisors take the monitor a moment.
    norvcpp::SysExeCmd().wait(1);
}

Gv867SensImpl::~Gv867SensImpl() = default;

void Gv867SensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> lock(mutex());
    std::vector<FanStatus> list(countOf(numfan));
    // The check comes before any read, so an over-limit request leaves fans untouched and kFans[i]
    // is never indexed past its two rows.
    if (numfan > kFanLimit) {
        throw BadParmSvcErr("Gv867 Sensor: exceeded fan count limit");
    }
    // A count of 0 is a stopped fan too, not a division by zero.
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].fan_speed = tachRpm(monitor().read_reg(kFans[i].reg), kFans[i].multiplier);
        list[i].status = list[i].fan_speed != 0 ? SENSOR_GOOD : SENSOR_BAD;
    }
    fans.swap(list);
}

void Gv867SensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> lock(mutex());
    if (numcpu > kCpuLimit) {
        throw BadParmSvcErr("Gv867 Sensor: exceeded cpu limit");
    }
    if (numcpu < 1) {
        cpus.clear();
        return;
    }
    uint32_t speed = tachRpm(monitor().read_reg(kCpuFan.reg), kCpuFan.multiplier);
    int8_t temp = readTemp(monitor(), kCpuTemp);
    // Only entry 0 is filled; kCpuLimit caps numcpu at 1.
    cpus.resize(countOf(numcpu));
    cpus[0].temperature = temp;
    cpus[0].fan_speed = speed;
}

void Gv867SensImpl::getChassisTemp(std::vector<TempStatus>& temps) {
    std::lock_guard<DevMutex> lock(mutex());
    TempStatus fresh;
    fresh.hi_limit = 75;
    // temps is resized before the limit check, so an over-limit call throws after the caller's
    // vector has already grown; only appended entries get hi_limit 75.
    temps.resize(countOf(numtmp), fresh);
    if (numtmp > kTempLimit) {
        throw BadParmSvcErr("Gv867 Sensor: exceeded temperature sensor count limit");
    }
    for (size_t i = 0; i < temps.size(); ++i) {
        temps[i].temperature = readTemp(monitor(), kTemps[i]);
        temps[i].chassis = 1;
        temps[i].location = kTemps[i].location;
    }
}

void Gv867SensImpl::getChassisPwr(std::vector<PwrStatus>& pwrs) {
    std::lock_guard<DevMutex> lock(mutex());
    pwrs.resize(countOf(numpwr));
    if (numpwr > kPwrLimit) {
        throw BadParmSvcErr("Gv867 Sensor: exceeded powersupply count limit");
    }
    if (pwrs.empty()) {
        return;
    }
    // The single summary is good only while railsInRange reports true for the rails just read.
    readRails(kRails, kRailCount);
    pwrs[0].status = railsInRange() ? SENSOR_GOOD : SENSOR_BAD;
}

}  // namespace Hal
