/*
 * Serves the Zembal2 blades on the shared K657 base. init stores the counts and enters the 22-row
 * rail table, and conversion, temperatures and power supplies read that table or the cache through
 * the base. bladeOverheat takes the service mutex and tests the cached temperatures against their
 * points in table order, then the ADM1026 temperature registers. It reports true at the first
 * reading above its point.
 */
#include "svc/sensor/blade/Zembal2SensImpl.h"

#include <mutex>

namespace Hal {

namespace {

const char kFile[] = "sensor/Zembal2SensSvc";

const unsigned kMuxAddr = 0x70;

constexpr K657PwrSvc::CompType FAN = K657PwrSvc::FAN_TRAY;
constexpr K657PwrSvc::CompType ANN = K657PwrSvc::ANNUNCIATOR;
constexpr K657PwrSvc::CompType MEZ = K657PwrSvc::MEZZANINE;
constexpr K657PwrSvc::CompType HST = K657PwrSvc::HOST;

typedef K657BaseSensSvc::RailRow Row;

// name, type, board, nominal input, fixed nominal, limits (mV), reading of
// the nominal, scale, cache entry.
const Row kZembal2Rails[] = {
    {"fan5VSB", FAN, 0, 13, 0, 4500, 5500, 192, 1.0f, 9},
    {"annun5VSB", ANN, 1, 13, 0, 4500, 5500, 192, 1.0f, 11},
    {"annun48V", ANN, 1, 5, 0, 43200, 52800, 192, 20.0f, 12},
    {"host5V_DUAL", HST, 2, 13, 0, 4500, 5500, 192, 1.0f, 16},
    // Twice the nominal of input 5: the rail is halved before the input.
    {"host3_3VSB", HST, 2, -1, 4500, 2970, 3630, 192, 1.0f, 17},
    {"host12V", HST, 2, 15, 0, 10800, 13200, 192, 1.0f, 18},
    {"mezz2_5VSNS", MEZ, 3, 0, 0, 2330, 2680, 192, 1.0f, 23},
    {"mezz1_8VSNS", MEZ, 3, 1, 0, 1670, 1930, 192, 1.0f, 24},
    {"mezz1_5V", MEZ, 3, 2, 0, 1400, 1610, 192, 1.0f, 28},
    {"mezz1_25V", MEZ, 3, 3, 0, 1160, 1340, 192, 1.0f, 29},
    {"mezz1_25VA", MEZ, 3, 4, 0, 1160, 1340, 192, 1.0f, 37},
    {"mezz1_2V", MEZ, 3, 5, 0, 1120, 1280, 192, 1.0f, 30},
    {"mezz1_0V", MEZ, 3, 6, 0, 930, 1700, 192, 1.0f, 38},
    {"mezz1_0VA", MEZ, 3, 7, 0, 930, 1700, 192, 1.0f, 39},
    {"mezz12V", MEZ, 3, 15, 0, 11160, 12840, 192, 1.0f, 31},
    {"mezz5_0V", MEZ, 3, 13, 0, 4650, 5350, 192, 1.0f, 33},
    {"mezz3_3V", MEZ, 3, 12, 0, 3070, 3530, 192, 1.0f, 32},
    {"mezzQbrx1_2V", MEZ, 3, 0, 0, 1120, 1280, 192, 1.0f, 40},
    {"mezzQbrx1_0V", MEZ, 3, 1, 0, 930, 1700, 192, 1.0f, 41},
    {"mezzTrq1_2V", MEZ, 3, 2, 0, 1120, 1280, 192, 1.0f, 42},
    {"mezzTrq1_0V", MEZ, 3, 3, 0, 930, 1700, 192, 1.0f, 43},
    {"mezzTrq3_0V", MEZ, 3, 4, 0, 2800, 3200, 192, 1.0f, 44},
};

// Cache entries and the ADM1026 registers that make the blade too hot above
// their points, tested in this order.
struct OverheatRow {
    uint8_t entry;
    int8_t above;
};
// Each point is exclusive: entry 14 at 40 is too hot, but at 39 it is not. temp() reads entries as
// signed, so raw values of 128 and up count as negative and never exceed a point.
const OverheatRow kCachedPoints[] = {{13, 69}, {14, 39}, {15, 44}, {20, 69}, {21, 69}, {35, 44}};
const unsigned short kAdmTempRegs[] = {0x28, 0x29};
// Both ADM1026 registers share this point: a reading of 65 trips it, and 64 does not.
const int kAdmPoint = 64;

}  // namespace

const K657BaseSensSvc::RailTable Zembal2SensImpl::kRails = {kZembal2Rails,
                                                            sizeof(kZembal2Rails) / sizeof(Row)};
// fantemp2, annuntemp1, hosttemp1, hosttemp2, hosttempint, mezztemp1,
// mezztemp2, mezzoutlettemp2.
const uint8_t Zembal2SensImpl::kTempEntries[8] = {8, 10, 13, 14, 15, 20, 21, 35};

Zembal2SensImpl::Zembal2SensImpl(CanPicCmdDev& pic, VoltraneCpldDev& cpldDev)
    : K657BaseSensSvc(kMuxAddr, pic, cpldDev) {}

Zembal2SensImpl::~Zembal2SensImpl() = default;

void Zembal2SensImpl::init(int fans, int tmps, int pwrs, int cpus) {
    numfan = fans;
    numtmp = tmps;
    numpwr = pwrs;
    numcpu = cpus;
    // All twenty-two rows are entered at once; no nominal is re-rated, because the standby row
    // carries its own fixed 4500 mV.
    enterRails(kRails, 0, kRails.count);
}

void Zembal2SensImpl::convertChassisPwr() {
    convertRails(kRails);
}

void Zembal2SensImpl::getChassisTemp(std::vector<TempStatus>& out) {
    // Key 7 is entry 35 here, where the Q612 family uses 22.
    reportTemps(out, kTempEntries, sizeof(kTempEntries));
}

void Zembal2SensImpl::getChassisPwr(std::vector<PwrStatus>& out) {
    reportPowerSupplies(out, numpwr, kFile);
}

bool Zembal2SensImpl::bladeOverheat() {
    std::lock_guard<DevMutex> g(*svcMutex);
    // The cached points are tried before any ADM1026 read, so a hot cached entry returns without
    // touching the device.
    for (const OverheatRow& r : kCachedPoints) {
        if (cache.temp(r.entry) > r.above) {
            return true;
        }
    }
    for (unsigned short reg : kAdmTempRegs) {
        if (admTemp(reg) > kAdmPoint) {
            return true;
        }
    }
    return false;
}

}  // namespace Hal
