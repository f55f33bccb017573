/*
 * Serves the Mibrel blades on the shared K657 base. init stores the counts, sets up the blade's
 * ADM1026 and enters the 25-row rail table in two steps around a re-rating of input 5. Chassis
 * fans and temperatures come from the mega-packet cache, with the table and packet version chosen
 * by whether the chassis has eight slots; processor temperatures come from the processors' thermal
 * registers. ADM1026 and processor reads take the service mutex and log failures instead of
 * raising them.
 */
#include "svc/sensor/blade/MibrelSensImpl.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>

#include "core/LogDev.h"
#include "dev/firmware/MsrDev.h"

namespace Hal {

namespace {

const char kFile[] = "sensor/MibrelSensSvc";

const unsigned kMuxAddr = 0x71;

constexpr K657PwrSvc::CompType FAN = K657PwrSvc::FAN_TRAY;
constexpr K657PwrSvc::CompType ANN = K657PwrSvc::ANNUNCIATOR;
constexpr K657PwrSvc::CompType MEZ = K657PwrSvc::MEZZANINE;
constexpr K657PwrSvc::CompType HST = K657PwrSvc::HOST;

typedef K657BaseSensSvc::RailRow Row;

// name, type, board, nominal input (-1: the fixed nominal), fixed nominal,
// limits (mV), reading of the nominal, scale, cache entry.
const Row kMibrelRails[] = {
    {"Fan tray +5VSB", FAN, 0, 13, 0, 4500, 5500, 192, 1.0f, 9},
    {"Annunciator 5VSB", ANN, 1, 13, 0, 4500, 5500, 192, 1.0f, 11},
    {"Annunciator 48V", ANN, 2, 5, 0, 43200, 52800, 192, 20.0f, 12},
    {"Host MON_1V8_CPU1", HST, 3, 0, 0, 1710, 1890, 192, 1.0f, 50},
    {"Host MON_1V8_CPU0", HST, 4, 1, 0, 1710, 1890, 192, 1.0f, 51},
    {"Host MON_1V2_QBRXE2", HST, 5, 2, 0, 1140, 1260, 192, 1.0f, 52},
    {"Host MON_1V2_QBRXE1", HST, 6, 3, 0, 1140, 1260, 192, 1.0f, 53},
    {"Host MON_1V0_2_QBRXE2", HST, 7, 4, 0, 950, 1050, 192, 1.0f, 54},
    {"Host MON_3.3VSB", HST, 8, 5, 0, 3150, 3450, 192, 1.0f, 17},
    {"Host MON_1V0_2_QBRXE1", HST, 9, 6, 0, 950, 1050, 192, 1.0f, 55},
    {"Host MON_1V0_1_QBRXE2", HST, 10, 7, 0, 950, 1050, 192, 1.0f, 56},
    {"Host MON_1V0_1_QBRXE1", HST, 11, 14, 0, 950, 1050, 192, 1.0f, 57},
    {"Host +12V", HST, 12, 15, 0, 11400, 12600, 192, 1.0f, 18},
    {"Host +5VSB_BKPL", HST, 13, 13, 0, 4750, 5250, 192, 1.0f, 58},
    {"Host RTC_BAT", HST, 14, 10, 0, 2400, 3600, 192, 1.0f, 19},
    {"Mezzanine +1.0V_IDT", MEZ, 15, -1, 1875, 900, 1100, 192, 1.0f, 61},
    {"Mezzanine +1.0V_OCT", MEZ, 16, -1, 1875, 970, 1030, 192, 1.0f, 62},
    {"Mezzanine +1.05V_B", MEZ, 17, -1, 2250, 1000, 1100, 192, 1.0f, 63},
    {"Mezzanine +1.05V_A", MEZ, 18, -1, 2250, 1000, 1100, 192, 1.0f, 64},
    {"Mezzanine +1.2V", MEZ, 19, -1, 2250, 1150, 1250, 192, 1.0f, 30},
    {"Mezzanine +1.5V", MEZ, 20, -1, 2250, 1425, 1575, 192, 1.0f, 28},
    {"Mezzanine +2.5V", MEZ, 21, -1, 2250, 2250, 2750, 192, 1.0f, 25},
    {"Mezzanine +3.3V", MEZ, 22, -1, 4500, 3140, 3460, 192, 1.0f, 32},
    {"Mezzanine +12V_HDD", MEZ, 23, -1, 12000, 11400, 12600, 192, 1.0f, 65},
    {"Mezzanine +5.0V", MEZ, 24, -1, 5000, 4750, 5250, 192, 1.0f, 33},
};
const std::size_t kRailCount = sizeof(kMibrelRails) / sizeof(Row);
// The annunciator's 48 V rail is entered before input 5 is re-rated for the
// host's 3.3 V standby rail, and keeps the earlier nominal.
const std::size_t kRailsBeforeRerate = 3;
// Input 5's nominal in mV for every row entered after the first three, among them the host 3.3 V
// standby row.
const int kRerated3V3 = 4500;

// The processors' thermal registers: the temperature target (bits 23 to 16)
// and the readout below it (bits 22 to 16).
const char* const kMsrPaths[] = {"/dev/cpu/0/msr", "/dev/cpu/12/msr"};
const unsigned short kTempTarget = 0x1A2;
const unsigned short kThermStatus = 0x19C;
const unsigned short kCpuFanReg[] = {0x38, 0x39};
// getCpuInfo caps the processor count at this, so kMsrPaths and kCpuFanReg are never indexed past
// their two entries.
const int kMaxCpus = 2;

const unsigned short kConfig1 = 0x01;
const unsigned short kConfig3 = 0x09;
const unsigned short kProcHotReg = 0x24;
const unsigned kProcHotBit = 0x10;

// Writes one error-level line tagged with this source and the caller's line: the lead text, then
// the exception's message.
void logErr(int line, const char* lead, const std::exception& e) {
    LogDev::Ostream os;
    os(LOG_LVL_ERR, kFile, static_cast<unsigned>(line), true) << lead << e.what() << std::endl;
}

}  // namespace

const K657BaseSensSvc::RailTable MibrelSensImpl::kRails = {kMibrelRails, kRailCount};
// The eight-slot table keeps the last twelve entries of this one and puts eight others in place of
// its first two.
const uint8_t MibrelSensImpl::kTempEntries4[14] = {10, 8, 13, 14, 15, 46, 47, 48, 49, 59, 60, 22, 142, 143};
const uint8_t MibrelSensImpl::kTempEntries8[20] = {76, 77, 88, 89, 138, 139, 140, 141, 13,  14,
                                                   15, 46, 47, 48, 49,  59,  60,  22,  142, 143};

MibrelSensImpl::MibrelSensImpl(CanPicCmdDev& pic, VoltraneCpldDev& cpldDev)
    : K657BaseSensSvc(kMuxAddr, pic, cpldDev) {}

MibrelSensImpl::~MibrelSensImpl() = default;

void MibrelSensImpl::init(int fans, int tmps, int pwrs, int cpus) {
    numfan = fans;
    numtmp = tmps;
    numpwr = pwrs;
    numcpu = cpus;
    initAdm1026();
    // Swapping these three steps would enter the annunciator 48 V row against 4500 mV too.
    enterRails(kRails, 0, kRailsBeforeRerate);
    nominals[AIN5] = kRerated3V3;
    enterRails(kRails, kRailsBeforeRerate, kRailCount - kRailsBeforeRerate);
}

void MibrelSensImpl::initAdm1026() {
    std::lock_guard<DevMutex> g(*svcMutex);
    try {
        int c1 = adm->smbRead(kConfig1, kAdmRetries);
        // Read-modify-write: sets bit 0x10 of kConfig1 and keeps its other bits.
        adm->smbWrite(kConfig1, static_cast<unsigned char>(c1 | 0x10), kAdmRetries);
        int c3 = adm->smbRead(kConfig3, kAdmRetries);
        // Clears bit 0 and sets bit 1 of kConfig3. A failure in any step skips the steps after it.
        adm->smbWrite(kConfig3, static_cast<unsigned char>((c3 & 0xFE) | 0x02), kAdmRetries);
    } catch (const std::exception& e) {
        logErr(__LINE__, "ADM1026 access error:", e);
    }
}

bool MibrelSensImpl::isProcHot() {
    std::lock_guard<DevMutex> g(*svcMutex);
    try {
        // Hot is signalled by the bit reading 0, not 1.
        return (adm->smbRead(kProcHotReg, kAdmRetries) & kProcHotBit) == 0;
    } catch (const std::exception& e) {
        logErr(__LINE__, "ADM1026 access error:", e);
        return false;
    }
}

void MibrelSensImpl::getCpuInfo(std::vector<CpuStatus>& cpus) {
    std::lock_guard<DevMutex> g(*svcMutex);
    try {
        // There are two thermal register files and two fan registers.
        std::vector<CpuStatus> list(static_cast<std::size_t>(std::min(std::max(numcpu, 0), kMaxCpus)));
        // The list holds min(max(numcpu, 0), 2) entries: numcpu -1 reads nothing, and numcpu 4
        // reads processors 0 and 1 only.
        for (std::size_t i = 0; i < list.size(); ++i) {
            MsrDev msr(kMsrPaths[i]);
            unsigned target = static_cast<unsigned>((msr.read(kTempTarget) >> 16) & 0xFF);
            unsigned readout = static_cast<unsigned>((msr.read(kThermStatus) >> 16) & 0x7F);
            // Target less readout: a target of 100 and a readout of 35 give 65.
            list[i].temperature = static_cast<int8_t>(target - readout);
            list[i].fan_speed = admFanRpm(kCpuFanReg[i]);
        }
        // cpus is replaced only after every processor has been read; a failure leaves it as it was
        // and skips the hot check below.
        cpus.swap(list);
    } catch (const std::exception& e) {
        logErr(__LINE__, "CPU info get error:", e);
        return;
    }
    if (isProcHot()) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kFile, __LINE__, true)
            << "The host processor indicates that it is running at higher than normal temperature!"
            << std::endl;
    }
}

void MibrelSensImpl::getChassisFan(std::vector<FanStatus>& fans) {
    std::lock_guard<DevMutex> g(*svcMutex);
    // Eight-slot chassis get sixteen entries read from the V14 fan words; others get eight read
    // from V12 tachometer counts in cache entries 0 to 7.
    bool eightSlots = chassisSlots == 8;
    fans.resize(eightSlots ? K657MegaCache::kFanWords : 8);
    bool v12 = cache.seen(K657MegaCache::V12), v14 = cache.seen(K657MegaCache::V14);
    // With neither version seen, every fan is not present, unless nothing is cached yet, in which
    // case the loop below turns that into initializing.
    if (!v12 && !v14) {
        for (FanStatus& f : fans) {
            f.status = SENSOR_NOT_PRESENT;
        }
    }
    if (!megaPktCached()) {
        for (FanStatus& f : fans) {
            f.status = SENSOR_INITIALIZING;
        }
        return;
    }
    if (v14 && eightSlots) {
        // Eight-slot fan trays report whole revolutions per minute.
        for (std::size_t i = 0; i < fans.size(); ++i) {
            fans[i].fan_speed = cache.fanWord(i);
            fans[i].status = fans[i].fan_speed != 0 ? SENSOR_GOOD : SENSOR_BAD;
        }
    } else if (v12 && !eightSlots) {
        for (std::size_t i = 0; i < fans.size(); ++i) {
            fanFromCount(cache.value(i), fans[i]);
        }
    }
}

void MibrelSensImpl::getChassisTemp(std::vector<TempStatus>& out) {
    // sizeof gives the key count because the entries are single bytes: 20 keys for eight slots, 14
    // otherwise.
    if (chassisSlots == 8) {
        reportTemps(out, kTempEntries8, sizeof(kTempEntries8));
    } else {
        reportTemps(out, kTempEntries4, sizeof(kTempEntries4));
    }
}

void MibrelSensImpl::getChassisPwr(std::vector<PwrStatus>& out) {
    reportPowerSupplies(out, numpwr, kFile);
}

void MibrelSensImpl::convertChassisPwr() {
    convertRails(kRails);
}

bool MibrelSensImpl::bladeOverheat() {
    return false;
}

void MibrelSensImpl::setFanSpeedFull() {}

void MibrelSensImpl::lowerFanSpeed() {}

}  // namespace Hal
