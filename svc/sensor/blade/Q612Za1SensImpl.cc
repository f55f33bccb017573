/*
 * Holds the rail tables and temperature keys of three chassis blades that share one body. Each
 * derived class hands the shared constructor its own static profile, whose rail table is entered
 * at construction and later converted by convertChassisPwr. Temperatures map the same eight keys
 * to cache entries for all three blades. Only the Q612 profile names a source for power-supply log
 * lines.
 */
#include "svc/sensor/blade/Q612Za1SensImpl.h"

namespace Hal {

namespace {

const char kFile[] = "sensor/Q612Za1SensSvc";

// Handed to the base constructor for every blade of the family.
const unsigned kMuxAddr = 0x70;

constexpr K657PwrSvc::CompType FAN = K657PwrSvc::FAN_TRAY;
constexpr K657PwrSvc::CompType ANN = K657PwrSvc::ANNUNCIATOR;
constexpr K657PwrSvc::CompType MEZ = K657PwrSvc::MEZZANINE;
constexpr K657PwrSvc::CompType HST = K657PwrSvc::HOST;

typedef K657BaseSensSvc::RailRow Row;

// name, type, board, nominal input, fixed nominal, limits (mV), reading of
// the nominal, scale, cache entry.
const Row kQ612Rails[] = {
    {"fan5VSB", FAN, 0, 13, 0, 4500, 5500, 192, 1.0f, 9},
    {"annun5VSB", ANN, 1, 13, 0, 4500, 5500, 192, 1.0f, 11},
    {"annun48V", ANN, 1, 5, 0, 43200, 52800, 192, 20.0f, 12},
    {"host5V_DUAL", HST, 2, 13, 0, 4500, 5500, 192, 1.0f, 16},
    {"host3_3VSB", HST, 2, 5, 0, 2970, 3630, 96, 1.0f, 17},
    {"host12V", HST, 2, 15, 0, 10800, 13200, 192, 1.0f, 18},
    {"hostRTC_BAT", HST, 2, 10, 0, 2970, 3630, 192, 1.0f, 19},
    {"mezz2_5VSNS", MEZ, 3, 0, 0, 2330, 2680, 192, 1.0f, 23},
    {"mezz1_8VSNS", MEZ, 3, 1, 0, 1670, 1930, 192, 1.0f, 24},
    {"mezz2_5V", MEZ, 3, 2, 0, 2330, 2680, 192, 1.0f, 25},
    {"mezzVTT_2", MEZ, 3, 3, 0, 840, 960, 192, 1.0f, 26},
    {"mezz1_8V", MEZ, 3, 4, 0, 1670, 1930, 192, 1.0f, 27},
    {"mezz1_5V", MEZ, 3, 5, 0, 1400, 1610, 192, 1.0f, 28},
    {"mezz1_25V", MEZ, 3, 6, 0, 1160, 1340, 192, 1.0f, 29},
    {"mezz1_2V", MEZ, 3, 7, 0, 1120, 1280, 192, 1.0f, 30},
    {"mezz12V", MEZ, 3, 15, 0, 11160, 12840, 192, 1.0f, 31},
    {"mezz3_3V", MEZ, 3, 12, 0, 3070, 3530, 192, 1.0f, 32},
    {"mezz5_0V", MEZ, 3, 13, 0, 4650, 5350, 192, 1.0f, 33},
};

// As the Q612's, but the host standby rail is measured at full scale.
const Row kW4Rails[] = {
    {"fan5VSB", FAN, 0, 13, 0, 4500, 5500, 192, 1.0f, 9},
    {"annun5VSB", ANN, 1, 13, 0, 4500, 5500, 192, 1.0f, 11},
    {"annun48V", ANN, 1, 5, 0, 43200, 52800, 192, 20.0f, 12},
    {"host5V_DUAL", HST, 2, 13, 0, 4500, 5500, 192, 1.0f, 16},
    {"host3_3VSB", HST, 2, 5, 0, 2970, 3630, 192, 1.0f, 17},
    {"host12V", HST, 2, 15, 0, 10800, 13200, 192, 1.0f, 18},
    {"hostRTC_BAT", HST, 2, 10, 0, 2970, 3630, 192, 1.0f, 19},
    {"mezz2_5VSNS", MEZ, 3, 0, 0, 2330, 2680, 192, 1.0f, 23},
    {"mezz1_8VSNS", MEZ, 3, 1, 0, 1670, 1930, 192, 1.0f, 24},
    {"mezz2_5V", MEZ, 3, 2, 0, 2330, 2680, 192, 1.0f, 25},
    {"mezzVTT_2", MEZ, 3, 3, 0, 840, 960, 192, 1.0f, 26},
    {"mezz1_8V", MEZ, 3, 4, 0, 1670, 1930, 192, 1.0f, 27},
    {"mezz1_5V", MEZ, 3, 5, 0, 1400, 1610, 192, 1.0f, 28},
    {"mezz1_25V", MEZ, 3, 6, 0, 1160, 1340, 192, 1.0f, 29},
    {"mezz1_2V", MEZ, 3, 7, 0, 1120, 1280, 192, 1.0f, 30},
    {"mezz12V", MEZ, 3, 15, 0, 11160, 12840, 192, 1.0f, 31},
    {"mezz3_3V", MEZ, 3, 12, 0, 3070, 3530, 192, 1.0f, 32},
    {"mezz5_0V", MEZ, 3, 13, 0, 4650, 5350, 192, 1.0f, 33},
};

// No annunciator rails; boards numbered fan tray, host, mezzanine.
const Row kW3Rails[] = {
    {"fan5VSB", FAN, 0, 13, 0, 4500, 5500, 192, 1.0f, 9},
    {"host5V_DUAL", HST, 1, 13, 0, 4500, 5500, 192, 1.0f, 16},
    {"host3_3VSB", HST, 1, 5, 0, 2970, 3630, 192, 1.0f, 17},
    {"host12V", HST, 1, 15, 0, 10800, 13200, 192, 1.0f, 18},
    {"hostRTC_BAT", HST, 1, 10, 0, 2970, 3630, 192, 1.0f, 19},
    {"mezz2_5VSNS", MEZ, 2, 0, 0, 2330, 2680, 192, 1.0f, 23},
    {"mezz1_8VSNS", MEZ, 2, 1, 0, 1670, 1930, 192, 1.0f, 24},
    {"mezz2_5V", MEZ, 2, 2, 0, 2330, 2680, 192, 1.0f, 25},
    {"mezzVTT_2", MEZ, 2, 3, 0, 840, 960, 192, 1.0f, 26},
    {"mezz1_8V", MEZ, 2, 4, 0, 1670, 1930, 192, 1.0f, 27},
    {"mezz1_5V", MEZ, 2, 5, 0, 1400, 1610, 192, 1.0f, 28},
    {"mezz1_25V", MEZ, 2, 6, 0, 1160, 1340, 192, 1.0f, 29},
    {"mezz1_2V", MEZ, 2, 7, 0, 1120, 1280, 192, 1.0f, 30},
    {"mezz12V", MEZ, 2, 15, 0, 11160, 12840, 192, 1.0f, 31},
    {"mezz3_3V", MEZ, 2, 12, 0, 3070, 3530, 192, 1.0f, 32},
    {"mezz5_0V", MEZ, 2, 13, 0, 4650, 5350, 192, 1.0f, 33},
};

// Temperature keys 0 to 7 (the base's sensors): their cache entries.
const uint8_t kTempEntries[] = {8, 10, 13, 14, 15, 20, 21, 22};

}  // namespace

// Q612 power-supply lines are tagged with this file's source; the W3 and W4 profiles below pass
// null and so log none.
const Q612FamilySensImpl::Profile Q612Za1SensImpl::kProfile = {{kQ612Rails, sizeof(kQ612Rails) / sizeof(Row)},
                                                               kFile};
// The row count is taken from the array, so adding or removing a row needs no other change here.
const Q612FamilySensImpl::Profile K657W3SensImpl::kProfile = {{kW3Rails, sizeof(kW3Rails) / sizeof(Row)},
                                                              nullptr};
// The W4 table differs from the Q612's only in the host standby row's reading of the nominal: 192
// against 96.
const Q612FamilySensImpl::Profile K657W4SensImpl::kProfile = {{kW4Rails, sizeof(kW4Rails) / sizeof(Row)},
                                                              nullptr};

// profile is held by reference, bound to the derived class's static kProfile, so the table and log
// source are read from it on every call.
Q612FamilySensImpl::Q612FamilySensImpl(const Profile& p, int fans, int tmps, int pwrs, int cpus,
                                       CanPicCmdDev& pic, VoltraneCpldDev& cpldDev)
    : K657BaseSensSvc(kMuxAddr, pic, cpldDev),
      numfan(fans),
      numtmp(tmps),
      numpwr(pwrs),
      numcpu(cpus),
      profile(p) {
    // Members, profile included, are initialised before the body runs, so every row is entered
    // here at once; unlike Mibrel and Zembal2, there is no separate init step.
    enterRails(profile.rails, 0, profile.rails.count);
}

Q612FamilySensImpl::~Q612FamilySensImpl() = default;

void Q612FamilySensImpl::getChassisTemp(std::vector<TempStatus>& out) {
    // The same eight keys serve every blade of the family; sizeof yields 8 because the entries are
    // single bytes.
    reportTemps(out, kTempEntries, sizeof(kTempEntries));
}

void Q612FamilySensImpl::getChassisPwr(std::vector<PwrStatus>& out) {
    // A null pwrLogFile, as in W3 and W4, is passed through unchanged.
    reportPowerSupplies(out, numpwr, profile.pwrLogFile);
}

void Q612FamilySensImpl::convertChassisPwr() {
    // Converts against the same table the constructor entered.
    convertRails(profile.rails);
}

}  // namespace Hal
