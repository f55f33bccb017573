/*
 * Runs the sensor service shared by the chassis blades. The constructor opens the blade's ADM1026
 * and its I2C multiplexer, reads the chassis slot count from the CPLD, and loads the default
 * temperature table and each ADM input's nominal millivolts. It then selects the multiplexer
 * channel and runs the ADM set-up steps. Readings come from two places: the mega-packet cache
 * filled by cacheMegaPacket (chassis fans, temperatures, rails) and direct ADM1026 reads
 * (processor temperatures and fans). The service mutex guards the cache and the tables; the
 * helpers for blade classes take it themselves, while tempSensorAlarmTrip expects the caller to
 * hold it.
 */
#include "svc/sensor/blade/K657BaseSensSvc.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <sstream>

#include "base/TimeSource.h"
#include "core/DevErr.h"
#include "core/DevPaths.h"
#include "core/LogDev.h"
#include "core/SvcErr.h"

namespace Hal {

namespace {

const char kFile[] = "sensor/K657BaseSensSvc";

// Every ADM1026 and multiplexer transfer in this file passes this retry count.
const int kRetries = K657BaseSensSvc::kAdmRetries;
// The channel byte written to the multiplexer before the ADM1026 set-up; the ADM writes that
// follow depend on it being selected.
const unsigned char kMuxChannel = 0x01;

// Fan commands that gave up, shared by every service of the process; reset
// by every confirmed command.
std::atomic<int> fanCmdFailureCount{0};

// Attempts per setFanSpeed call. A refused attempt is followed by a one-second pause, except the
// last; an attempt whose command throws is retried at once.
const unsigned kFanCmdAttempts = 3;

// The chassis CPLD block: its revision byte; up to this revision the power
// bits are in nibbles of bytes 1, 4 and 5, after it in bytes 2 and 3.
const std::size_t kCpldRevisionByte = 8;
// For example, revision 17 still uses the nibble layout; revision 18 reads bytes 2 and 3.
const unsigned char kLastNibbleRevision = 17;
// numpwr is clamped to 0..8 because the present and good masks hold one bit per supply; for
// example, 12 reports 8 supplies and -2 reports none.
const int kMaxSupplies = 8;

// Processor temperatures (ADM1026 remote channels) and fan counts.
const unsigned short kCpuTempReg[2] = {0x28, 0x29};
const unsigned short kCpuFanReg[2] = {0x38, 0x39};
// At 75 degC or more getCpuInfo logs a warning; at 80 it also powers the blade down; bladeOverheat
// counts 65 as too hot.
const int kCpuAlarmTemp = 75;
const int kCpuShutdownTemp = 80;
const int kCpuOverheatTemp = 65;
// Processor fan rpm = 675000 / count; for example, a count of 135 gives 5000 rpm.
const uint32_t kCpuFanFactor = 675000;
// Chassis fan rpm = 168750 / count for counts 1 to 254; for example, 75 gives 2250 rpm.
const uint32_t kChassisFanFactor = 168750;
// Chassis fan counts are cache entries 0 to 7.
const std::size_t kChassisFans = 8;

// Cache entries whose reading makes the blade too hot, tested in this order
// before the processors.
struct OverheatRow {
    uint8_t entry;
    int8_t atLeast;
};
// A row fires at or above its threshold; for example, entry 14 reading 40 is overheat, while 39 is
// not. The first row that fires ends the test.
const OverheatRow kOverheatRows[] = {{13, 70}, {14, 40}, {15, 55}, {20, 75}, {21, 70}, {22, 65}};

struct TempRow {
    int key;
    const char* name;
    K657TempSvc::CompType type;
    int chassis, warn, trip, crit;
};
// Keys 0 and 1 are chassis rows (chassis 1), so tempSensorAlarmTrip never counts them. Each row's
// trip value becomes the hi_limit in reportTemps.
const TempRow kBaseTemps[] = {
    {0, "Fan tray", K657TempSvc::FAN_TRAY, 1, 55, 70, 0},
    {1, "Annunciator", K657TempSvc::ANNUNCIATOR, 1, 50, 65, 0},
    {2, "Temp 1", K657TempSvc::HOST, 0, 70, 85, 88},
    {3, "Temp 2", K657TempSvc::HOST, 0, 40, 55, 63},
    {4, "Temp internal", K657TempSvc::HOST, 0, 55, 61, 66},
    {5, "Mezzanine TRQ", K657TempSvc::MEZZANINE, 0, 75, 93, 98},
    {6, "Mezzanine QBRX", K657TempSvc::MEZZANINE, 0, 70, 90, 95},
    {7, "Mezzanine", K657TempSvc::MEZZANINE, 0, 65, 77, 82},
};

// mV at a reading of 192, by ADM1026 input.
const int32_t kNominals[16] = {2250, 2250, 2250, 2250, 2250, 2250, 1875, 1875,
                               1875, 1875, 3000, 3330, 3330, 4995, 2250, 12000};

// The ADM1026 set-up after the multiplexer is switched to it.
struct AdmStep {
    unsigned short reg;
    unsigned char value;
    bool setBits;  // read the register and write it back with `value` set, if not already
};
// The steps are applied in order. Only the register 0x00 step reads first, so its other bits are
// kept; every other step overwrites its register.
const AdmStep kAdmSetup[] = {
    {0x01, 0xC0, false}, {0x09, 0xA0, false}, {0x0A, 0xAA, false}, {0x0B, 0xAA, false}, {0x60, 0xE1, false},
    {0x61, 0xE1, false}, {0x00, 0x01, true},  {0x6E, 0x17, false}, {0x6F, 0x17, false},
};

// Writes the response in hex: its code, its length, the low two bits of byte 0 as the speed, and
// byte 1 as the status only when the response carries two bytes.
std::string fanFailureLine(const morid::CanUdp& rsp) {
    std::ostringstream os;
    os << std::hex << "Fan tray speed setting command failed:CMD: 0x" << unsigned(rsp.code()) << " DLC: 0x"
       << unsigned(rsp.dataLen()) << " Speed: 0x" << unsigned(rsp.data[0] & 3);
    if (rsp.dataLen() == 2) {
        os << " Status: 0x" << unsigned(rsp.data[1]);
    }
    return os.str();
}

// Writes one line at `level`, tagged with this file's tag and the given source line.
void logLine(LogLevel level, int line, const std::string& text) {
    LogDev::Ostream os;
    os(level, kFile, static_cast<unsigned>(line), true) << text << std::endl;
}

}  // namespace

// Builds a fresh TempSens, so a replaced key also gets its temperature reset to 0.
void K657BaseSensSvc::TempInserter::operator()(const int& key, const std::string& name,
                                               K657TempSvc::CompType type, const int& chassis,
                                               const int& warn, const int& trip, const int& crit) const {
    TempSens t;
    t.name = name;
    t.type = type;
    t.chassis = chassis;
    t.warn_temp = warn;
    t.trip_temp = trip;
    t.crit_temp = crit;
    m_table[key] = t;
}

// A fresh PwrSens starts with nominal_raw 192, scale 1, and raw and value 0. enterRails overwrites
// nominal_raw and scale after the insert.
void K657BaseSensSvc::PwrInserter::operator()(const std::string& name, K657PwrSvc::CompType type,
                                              const int& board, const int& nominal, const float& lo,
                                              const float& hi) const {
    PwrSens p;
    p.name = name;
    p.type = type;
    p.board = board;
    p.nominal = nominal;
    p.lo_limit = lo;
    p.hi_limit = hi;
    m_table[name] = p;
}

// The devices are held by unique_ptr members, so a throw later in the body frees them.
K657BaseSensSvc::K657BaseSensSvc(unsigned muxAddress, CanPicCmdDev& pic, VoltraneCpldDev& cpldDev)
    : adm(new I2cDev(HostI2cPath, kAdmAddr)),
      mux(new I2cDev(HostI2cPath, muxAddress)),
      svcMutex(new DevMutex("K657BaseSensSvc")),
      canPic(pic),
      cpld(cpldDev) {
    // Read over CAN before anything else. The Mibrel services read chassisSlots after this
    // constructor returns.
    chassisSlots = cpld.getChassisMaxSlots(canPic);
    temps = defaultTemps();
    // Fills all sixteen inputs, AIN0 to AIN15, in the order of kNominals.
    for (int i = AIN0; i <= AIN15; ++i) {
        nominals[static_cast<AdmAdInputs>(i)] = kNominals[i];
    }
    // Switches the multiplexer first; the ADM writes below go through it.
    mux->smbWriteByte(kMuxChannel, kRetries);
    for (const AdmStep& s : kAdmSetup) {
        if (!s.setBits) {
            adm->smbWrite(s.reg, s.value, kRetries);
            continue;
        }
        // For example, a register reading 0x40 with value 0x01 is written back as 0x41, while a
        // reading of 0x41 causes no write.
        int now = adm->smbRead(s.reg, kRetries);
        if ((now & s.value) != s.value) {
            adm->smbWrite(s.reg, static_cast<unsigned char>(now | s.value), kRetries);
        }
    }
}

K657BaseSensSvc::~K657BaseSensSvc() = default;

std::map<int, K657BaseSensSvc::TempSens> K657BaseSensSvc::defaultTemps() {
    std::map<int, TempSens> out;
    TempInserter addTemp(out);
    for (const TempRow& r : kBaseTemps) {
        addTemp(r.key, r.name, r.type, r.chassis, r.warn, r.trip, r.crit);
    }
    return out;
}

int K657BaseSensSvc::admTemp(unsigned short reg) {
    // Takes the register's low byte as two's complement; for example, 0x4B gives 75 and 0xF6 gives
    // -10.
    return static_cast<int8_t>(adm->smbRead(reg, kRetries));
}

uint32_t K657BaseSensSvc::admFanRpm(unsigned short reg) {
    uint32_t count = static_cast<uint8_t>(adm->smbRead(reg, kRetries));
    // A count of 0 gives 0 rpm instead of dividing by zero.
    return count == 0 ? 0 : kCpuFanFactor / count;
}

void K657BaseSensSvc::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> g(*svcMutex);
    fans.resize(kChassisFans);
    for (std::size_t i = 0; i < kChassisFans; ++i) {
        // Raw cache counts first. They are left unconverted when the status below is not-present
        // or initialising.
        fans[i].fan_speed = cache.value(i);
    }
    // Not present unless a V4, V5 or V6 packet has ever been merged.
    if (!cache.seen(K657MegaCache::V4) && !cache.seen(K657MegaCache::V5) && !cache.seen(K657MegaCache::V6)) {
        for (FanStatus& f : fans) {
            f.status = SENSOR_NOT_PRESENT;
        }
        return;
    }
    if (!megaPktCached()) {
        for (FanStatus& f : fans) {
            f.status = SENSOR_INITIALIZING;
        }
        return;
    }
    for (FanStatus& f : fans) {
        fanFromCount(f.fan_speed, f);
    }
}

// Counts 0 and 255 mean no rotation and give SENSOR_BAD with speed 0; for example, 150 gives
// SENSOR_GOOD and 1125 rpm.
void K657BaseSensSvc::fanFromCount(unsigned count, FanStatus& fan) {
    bool running = count >= 1 && count <= 254;
    fan.status = running ? SENSOR_GOOD : SENSOR_BAD;
    fan.fan_speed = running ? kChassisFanFactor / count : 0;
}

// Reads both fan speeds, then both temperatures, then checks the processors in order. For example,
// CPU1 at 78 only logs a warning; CPU1 at 82 logs a warning and an emergency line, powers down
// this slot and returns without checking CPU2.
void K657BaseSensSvc::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> g(*svcMutex);
    cpus.resize(2);
    for (std::size_t i = 0; i < 2; ++i) {
        cpus[i].fan_speed = admFanRpm(kCpuFanReg[i]);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        cpus[i].temperature = admTemp(kCpuTempReg[i]);
    }
    for (int n = 1; n <= 2; ++n) {
        int t = cpus[n - 1].temperature;
        if (t >= kCpuAlarmTemp) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, nullptr, 0, true)
                << "CPU" << n << "temp (" << t << ")  exceeding alarm trip temp of " << kCpuAlarmTemp
                << " degC" << std::endl;
        }
        if (t >= kCpuShutdownTemp) {
            {
                LogDev::Ostream os;
                os(LOG_LVL_EMERG, nullptr, 0, true) << "CPU reached shutdown trip temp" << std::endl;
            }
            // The blade goes down: the other processor no longer matters.
            cpld.overtempPowerDown(canPic, canPic.getSlotId());
            return;
        }
    }
}

bool K657BaseSensSvc::bladeOverheat() {
    std::lock_guard<DevMutex> g(*svcMutex);
    for (const OverheatRow& r : kOverheatRows) {
        if (cache.temp(r.entry) >= r.atLeast) {
            return true;
        }
    }
    // The ADM registers are read only when no cache row fired.
    for (unsigned short reg : kCpuTempReg) {
        if (admTemp(reg) >= kCpuOverheatTemp) {
            return true;
        }
    }
    return false;
}

// Keeps scanning after a hit, so every blade sensor over its trip is logged, not just the first.
bool K657BaseSensSvc::tempSensorAlarmTrip() {
    bool tripped = false;
    for (const auto& kv : temps) {
        const TempSens& t = kv.second;
        if (t.trip_temp == 0 || t.temperature < t.trip_temp || t.chassis != 0) {
            continue;
        }
        tripped = true;
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, nullptr, 0, true)
            << "Temperature sensor " << t.name << " = " << t.temperature << " exceeding alarm trip temp of "
            << t.trip_temp << " degC" << std::endl;
    }
    return tripped;
}

// Takes the rail by value, so nothing it computes is stored back.
int K657BaseSensSvc::convertPwr(PwrSens rail) {
    // A rail entered without its nominal reading has nothing to scale by.
    if (rail.raw == 0 || rail.nominal_raw == 0) {
        return 0;
    }
    // Scales with rounding to nearest; for example, raw 200, nominal 2250 and nominal_raw 192 give
    // (450000 + 96) / 192 = 2344, and scale 1 gives 2344 mV.
    int32_t n = (int32_t(rail.raw) * rail.nominal + rail.nominal_raw / 2) / rail.nominal_raw;
    double mv = n * double(rail.scale);
    if (mv < rail.lo_limit || mv > rail.hi_limit) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true)
            << rail.name << " = " << mv << " mV out of "
            << "range " << rail.lo_limit << "/" << rail.hi_limit << " mV" << std::endl;
    }
    return static_cast<int32_t>(mv);
}

// Speeds outside 1..3 are clamped: 0 is sent as 1, and 4 or more as 3.
void K657BaseSensSvc::setFanSpeed(unsigned int speed) {
    bool refused = false;
    morid::CanUdp rsp;
    std::string devErrText;
    for (unsigned attempt = 1; attempt <= kFanCmdAttempts; ++attempt) {
        unsigned step = speed;
        if (speed < 1 || speed > 3) {
            step = speed == 0 ? 1 : 3;
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kFile, __LINE__, true)
                << "Invalid fan speed: " << speed << " forced to " << step << std::endl;
        }
        {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kFile, __LINE__, true) << "Setting fan speed to " << step << std::endl;
        }
        morid::CanUdp cmd;
        // Each attempt starts with an empty response, so a response left over from a refused
        // attempt cannot pass the check below.
        rsp = morid::CanUdp();
        cmd.setCode(kFanSpeedCmd);
        cmd.setDataLen(2);
        cmd.data[0] = static_cast<uint8_t>(step & 3);
        cmd.data[1] = 0;
        try {
            // The command device is locked only for this exchange; it is released before the
            // pause.
            std::lock_guard<CanPicCmdDev> g(canPic);
            canPic.remoteExeCmd(cmd, rsp, kFanTrayCanId);
        } catch (const DevErr& e) {
            // `refused` records how the latest attempt failed, and so chooses which final message
            // is logged.
            refused = false;
            devErrText = e.what();
            logLine(LOG_LVL_DEBUG, __LINE__,
                    "Failed to adjust fan speed, fan tray unaccessible: " + devErrText);
            continue;
        }
        // Accepted only if the response echoes the command code, has two bytes and the same speed,
        // and its status byte is 0.
        if (rsp.code() == kFanSpeedCmd && rsp.dataLen() == 2 && (rsp.data[0] & 3) == (step & 3) &&
            rsp.data[1] == 0) {
            fanCmdFailureCount = 0;
            return;
        }
        refused = true;
        logLine(LOG_LVL_DEBUG, __LINE__, fanFailureLine(rsp));
        if (attempt < kFanCmdAttempts) {
            Time::sleepFor(std::chrono::seconds(1));
        }
    }
    // Every other give-up in a row is worth a warning.
    int before = fanCmdFailureCount.load();
    // On a failed exchange, `before` is reloaded, so the toggle applies to the current count. With
    // a count of 0, a give-up stores 1 and logs at debug; the next give-up in a row sees 1, stores
    // 0 and logs at warning level.
    while (!fanCmdFailureCount.compare_exchange_weak(before, before >= 1 ? 0 : before + 1)) {
    }
    LogLevel level = before >= 1 ? LOG_LVL_WARNING : LOG_LVL_DEBUG;
    if (refused) {
        logLine(level, __LINE__, fanFailureLine(rsp));
        logLine(level, __LINE__, "The operation would be retried.");
    } else {
        logLine(level, __LINE__,
                "Failed to adjust fan speed, fan tray unaccessible (retrying) : " + devErrText);
    }
}

int K657BaseSensSvc::fanCmdFailures() {
    return fanCmdFailureCount.load();
}

void K657BaseSensSvc::setFanSpeedFull() {
    setFanSpeed(3);
}

// Steps fanLevel down by one with a floor of 1; for example, 3 becomes 2 and 1 stays 1. The
// compare-exchange gives concurrent callers one step each, and the command is sent even when the
// level is unchanged.
void K657BaseSensSvc::lowerFanSpeed() {
    unsigned level = fanLevel.load();
    unsigned lower;
    do {
        lower = level > 1 ? level - 1 : 1;
    } while (!fanLevel.compare_exchange_weak(level, lower));
    setFanSpeed(lower);
}

void K657BaseSensSvc::setFanSpeedCtrl(bool automatic) {
    // Only records the flag; nothing in this file acts on it.
    autoFanCtrl = automatic;
}

bool K657BaseSensSvc::autoFanSpeedCtrl() {
    return autoFanCtrl;
}

int K657BaseSensSvc::idxOffset() const {
    return 0;
}

// Logs the version only when the header is complete. merge throws on a short, unknown or
// wrong-length packet, and the second argument is ignored.
void K657BaseSensSvc::cacheMegaPacket(const std::vector<unsigned char>& packet, unsigned int /*unused*/) {
    std::lock_guard<DevMutex> g(*svcMutex);
    if (packet.size() >= K657MegaCache::kHeader) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kFile, __LINE__, true)
            << "Mega packet version:" << K657MegaCache::versionOf(packet) << std::endl;
    }
    cache.merge(packet);
}

bool K657BaseSensSvc::megaPktCached() {
    std::lock_guard<DevMutex> g(*svcMutex);
    return cache.cached();
}

void K657BaseSensSvc::getMegaUdpValues(MegaUdpValues* values) {
    if (values == nullptr) {
        throw BadParmSvcErr("K657 Sensor: no values to fill");
    }
    // Held throughout, so that a packet merging meanwhile cannot mix old and
    // new readings in one row.
    std::lock_guard<DevMutex> g(*svcMutex);
    convertChassisPwr();
    cache.statsValues(*values, &K657BaseSensSvc::railValue, this);
}

// Stops at the end of the table; for example, first 3 and n 4 on a five-row table enter rows 3 and
// 4 only.
void K657BaseSensSvc::enterRails(const RailTable& table, std::size_t first, std::size_t n) {
    PwrInserter add(rails);
    for (std::size_t i = first; i < first + n && i < table.count; ++i) {
        const RailRow& r = table.rows[i];
        // A non-negative `input` takes its nominal from the ADM nominal table, indexed by that
        // input.
        int nominal = r.input >= 0 ? nominals[static_cast<AdmAdInputs>(r.input)] : r.nominal;
        add(r.name, r.type, r.board, nominal, r.lo, r.hi);
        PwrSens& entered = rails[r.name];
        entered.nominal_raw = r.nominal_raw;
        entered.scale = r.scale;
    }
}

void K657BaseSensSvc::convertRails(const RailTable& table) {
    std::lock_guard<DevMutex> g(*svcMutex);
    for (std::size_t i = 0; i < table.count; ++i) {
        auto it = rails.find(table.rows[i].name);
        // A table row missing from the rail map is skipped.
        if (it != rails.end()) {
            it->second.raw = cache.value(table.rows[i].entry);
        }
    }
    // Converts every rail in the map, including rails entered from other tables.
    for (auto& kv : rails) {
        kv.second.value = static_cast<float>(static_cast<unsigned>(convertPwr(kv.second)));
    }
}

void K657BaseSensSvc::reportTemps(std::vector<TempStatus>& out, const uint8_t* entries, std::size_t n) {
    std::lock_guard<DevMutex> g(*svcMutex);
    // entries[k] is the cache entry for key k. Keys n and above keep their last temperature.
    for (std::size_t key = 0; key < n; ++key) {
        // A key the blade's table lacks gets no row of its own.
        auto it = temps.find(static_cast<int>(key));
        if (it != temps.end()) {
            it->second.temperature = cache.temp(entries[key]);
        }
    }
    if (tempSensorAlarmTrip()) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, nullptr, 0, true)
            << "Blade " << unsigned(canPic.getSlotId()) << " overheat trip temperature reached" << std::endl;
    }
    // `out` is rebuilt in key order with lo_limit 0, hi_limit set to the trip temperature, and
    // chassis normalised to 0 or 1.
    out.clear();
    for (const auto& kv : temps) {
        TempStatus t;
        t.temperature = kv.second.temperature;
        t.chassis = kv.second.chassis != 0 ? 1 : 0;
        t.location = kv.second.name;
        t.lo_limit = 0;
        t.hi_limit = static_cast<uint32_t>(kv.second.trip_temp);
        out.push_back(t);
    }
}

void K657BaseSensSvc::reportPowerSupplies(std::vector<PwrStatus>& out, int numpwr, const char* logFile) {
    std::lock_guard<DevMutex> g(*svcMutex);
    std::vector<unsigned char> block;
    cpld.read(canPic, block, canPic.getSlotId());
    // Throws before `out` is touched when the block does not reach the revision byte.
    if (block.size() < kCpldRevisionByte + 1) {
        std::ostringstream os;
        os << "Cpld image too short for the power supplies (" << block.size() << " bytes)\n";
        throw VoltraneCpldDevErr(os);
    }
    unsigned present, good;
    if (block[kCpldRevisionByte] > kLastNibbleRevision) {
        present = block[2];
        good = block[3];
    } else {
        // For example, block[1] = 0xA3 and block[4] = 0x05 give present = 0xA5, so supply 0 is
        // present and supply 1 is not; good takes block[1]'s low nibble as its high nibble.
        present = (block[1] & 0xF0u) | (block[4] & 0x0Fu);
        good = ((block[1] & 0x0Fu) << 4) | (block[5] & 0x0Fu);
    }
    // Eight present and eight good bits: no more supplies than that.
    std::size_t n = static_cast<std::size_t>(std::min(std::max(numpwr, 0), kMaxSupplies));
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        bool isPresent = (present >> i) & 1u, isGood = (good >> i) & 1u;
        out[i].status = isPresent ? (isGood ? SENSOR_GOOD : SENSOR_BAD) : SENSOR_NOT_PRESENT;
        // A supply that is not present logs the present mask; a present but bad supply logs the
        // good mask.
        if (logFile == nullptr || (isPresent && isGood)) {
            continue;
        }
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, logFile, __LINE__, true)
            << (isPresent ? "getChassisPwr: PowerGood = 0x" : "getChassisPwr: PowerPresent = 0x") << std::hex
            << (isPresent ? good : present) << std::endl;
    }
}

// A static entry point for cache.statsValues, which passes this service back as `self`.
uint32_t K657BaseSensSvc::railValue(const void* self, const char* name) {
    uint32_t out = 0;
    static_cast<const K657BaseSensSvc*>(self)->setMegaUdpPwrValue(name, &out);
    return out;
}

void K657BaseSensSvc::setMegaUdpPwrValue(const std::string& name, uint32_t* out) const {
    // A rail name missing from the map gives 0; the float value is cut to int32 and then
    // reinterpreted as uint32.
    auto it = rails.find(name);
    *out = it == rails.end() ? 0u : static_cast<uint32_t>(static_cast<int32_t>(it->second.value));
}

}  // namespace Hal
