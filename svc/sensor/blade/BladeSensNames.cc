/*
 * Holds each chassis blade's temperature names and thresholds, and passes them to a service's
 * temperature map through the base's inserter. Each row gives a name, component type, chassis flag
 * and three limits; writeTempNames places row i at key firstKey + i. For the four- and eight-slot
 * blades, the chassis rows go first from key 0, and the blade's own rows follow at the key after
 * the last chassis row.
 */
#include "svc/sensor/blade/BladeSensSvcs.h"

namespace Hal {

namespace {

// Short aliases that keep each table row on one line.
constexpr K657TempSvc::CompType FAN = K657TempSvc::FAN_TRAY;
constexpr K657TempSvc::CompType ANN = K657TempSvc::ANNUNCIATOR;
constexpr K657TempSvc::CompType MEZ = K657TempSvc::MEZZANINE;
constexpr K657TempSvc::CompType HST = K657TempSvc::HOST;

// Pairs an array with its element count; this works only on a real array, since a pointer would
// give a wrong count.
#define HAL_TBL(rows) \
    { rows, sizeof(rows) / sizeof(rows[0]) }

// name, type, chassis flag, first limit, trip, third limit.
const BladeTempName kQ916c1Ru2[] = {
    {"Temp 1", HST, 0, 70, 74, 79},         {"Temp 2", HST, 0, 40, 47, 52},
    {"Temp internal", HST, 0, 45, 49, 54},  {"Mezzanine TRQ", MEZ, 0, 70, 85, 95},
    {"Mezzanine QBRX", MEZ, 0, 70, 85, 95}, {"Mezzanine outlet", MEZ, 0, 45, 56, 61},
};

const BladeTempName kQ852c1Ru2[] = {
    {"Temp 1", HST, 0, 70, 84, 89},         {"Temp 2", HST, 0, 40, 61, 66},
    {"Temp internal", HST, 0, 45, 68, 73},  {"Mezzanine TRQ", MEZ, 0, 70, 85, 95},
    {"Mezzanine QBRX", MEZ, 0, 70, 85, 95}, {"Mezzanine outlet", MEZ, 0, 45, 68, 73},
};

// Chassis rows set the chassis flag and leave the third limit at 0.
const BladeTempName kChassis4[] = {
    {"Annunciator", ANN, 1, 50, 65, 0},
    {"Fan tray", FAN, 1, 55, 70, 0},
};

const BladeTempName kChassis8[] = {
    {"Annunciator inlet", ANN, 1, 50, 65, 0},   {"Annunciator outlet", ANN, 1, 50, 65, 0},
    {"Annunciator 2 inlet", ANN, 1, 50, 65, 0}, {"Annunciator 2 outlet", ANN, 1, 50, 65, 0},
    {"Fan tray inlet", FAN, 1, 55, 70, 0},      {"Fan tray outlet", FAN, 1, 55, 70, 0},
    {"Fan tray 2 inlet", FAN, 1, 55, 70, 0},    {"Fan tray 2 outlet", FAN, 1, 55, 70, 0},
};

// Blade rows leave the first limit at 0 and set only the trip and third limits.
const BladeTempName kQ274Blade[] = {
    {"Host temp 1", HST, 0, 0, 87, 95},     {"Host temp 2", HST, 0, 0, 58, 70},
    {"Host temp int.", HST, 0, 0, 60, 75},  {"Host Trident", HST, 0, 0, 66, 80},
    {"Host QBRXe 1", HST, 0, 0, 82, 87},    {"Host Prundel", HST, 0, 0, 73, 87},
    {"Host QBRXe 2", HST, 0, 0, 82, 87},    {"Mezz. Nitrox A", MEZ, 0, 0, 76, 90},
    {"Mezz. Nitrox B", MEZ, 0, 0, 76, 90},  {"Mezz. ADM1026", MEZ, 0, 0, 68, 85},
    {"Mezz. Inlet Air", MEZ, 0, 0, 60, 85}, {"Mezz. Octeon", MEZ, 0, 0, 91, 101},
};

const BladeTempName kQ709Blade[] = {
    {"Host temp 1", HST, 0, 0, 97, 105},    {"Host temp 2", HST, 0, 0, 68, 70},
    {"Host temp int.", HST, 0, 0, 70, 85},  {"Host Trident", HST, 0, 0, 76, 80},
    {"Host QBRXe 1", HST, 0, 0, 92, 95},    {"Host Prundel", HST, 0, 0, 83, 87},
    {"Host QBRXe 2", HST, 0, 0, 92, 95},    {"Mezz. Nitrox A", MEZ, 0, 0, 86, 90},
    {"Mezz. Nitrox B", MEZ, 0, 0, 86, 90},  {"Mezz. ADM1026", MEZ, 0, 0, 78, 85},
    {"Mezz. Inlet Air", MEZ, 0, 0, 70, 85}, {"Mezz. Octeon", MEZ, 0, 0, 96, 101},
};

}  // namespace

const BladeNameTbl kQ916c1Ru2Names = HAL_TBL(kQ916c1Ru2);
const BladeNameTbl kQ852c1Ru2Names = HAL_TBL(kQ852c1Ru2);
const BladeNameTbl kMibrelChassis4Names = HAL_TBL(kChassis4);
const BladeNameTbl kMibrelChassis8Names = HAL_TBL(kChassis8);
const BladeNameTbl kQ274BladeNames = HAL_TBL(kQ274Blade);
const BladeNameTbl kQ709BladeNames = HAL_TBL(kQ709Blade);

#undef HAL_TBL

// Each row's fields go to the inserter in table order; with firstKey 2 and six rows, keys 2
// through 7 are written.
void writeTempNames(std::map<int, K657BaseSensSvc::TempSens>& temps, const BladeNameTbl& tbl, int firstKey) {
    K657BaseSensSvc::TempInserter add(temps);
    for (std::size_t i = 0; i < tbl.count; ++i) {
        const BladeTempName& r = tbl.rows[i];
        add(firstKey + static_cast<int>(i), r.name, r.type, r.chassis, r.warn, r.trip, r.crit);
    }
}

void writeMibrelTempNames(std::map<int, K657BaseSensSvc::TempSens>& temps, unsigned slots,
                          const BladeNameTbl& blade) {
    // Only 4 and 8 slots have chassis tables; any other count returns before writing anything, the
    // blade rows included.
    const BladeNameTbl* chassis = slots == 4   ? &kMibrelChassis4Names
                                  : slots == 8 ? &kMibrelChassis8Names
                                               : nullptr;
    if (chassis == nullptr) {
        return;
    }
    writeTempNames(temps, *chassis, 0);
    // The blade keys start right after the chassis rows: with 8 slots, the eight chassis rows take
    // keys 0 to 7 and the twelve Q274 rows take 8 to 19; with 4 slots, the blade rows start at key
    // 2.
    writeTempNames(temps, blade, static_cast<int>(chassis->count));
}

}  // namespace Hal
