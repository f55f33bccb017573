/*
 * Gathers every platform's sensor tables (temperature limits, blade temperature names, supply
 * rails, super-I/O and server board records) into lists built anew on each call, so a check can
 * walk all platforms in one loop. Most limit rows are copied straight from a platform's array.
 * R651's are instead pulled out of its temperature entries, and R363/R728 take only the first row
 * of theirs. Name tables start from the base service's default temperatures, with each blade's
 * names written over them the way the services' constructors do it.
 */
#include "svc/sensor/SensTables.h"

#include "svc/sensor/blade/BladeSensSvcs.h"
#include "svc/sensor/board/CaldrixSensSvc.h"
#include "svc/sensor/board/Gv867SensSvc.h"
#include "svc/sensor/board/KivranoSensSvc.h"
#include "svc/sensor/board/Pendrax2SensSvc.h"
#include "svc/sensor/board/PendraxSensSvc.h"
#include "svc/sensor/board/R916SensImpl.h"

namespace Hal {

namespace {

// The length comes from the array's type, so a table that gains rows needs no count edited here.
template <size_t N>
std::vector<SensTempLimit> rowsOf(SensTempLimit const (&rows)[N]) {
    return std::vector<SensTempLimit>(rows, rows + N);
}

// R651 keeps its limits inside its temperature entries; this copies the limit of each of the first
// kTempCount entries, in order.
std::vector<SensTempLimit> pendrax2Rows() {
    std::vector<SensTempLimit> out;
    for (size_t i = 0; i < Pendrax2SensImpl::kTempCount; ++i) {
        out.push_back(Pendrax2SensImpl::kTemps[i].limit);
    }
    return out;
}

}  // namespace

std::vector<SensLimitTbl> sensLimitTbls() {
    // The last field of each row is numtmp, the number of temperature entries that platform's
    // service reports.
    return {
        {"K586", rowsOf(kK586TempLimits), 4},
        {"K651", rowsOf(kK651TempLimits), 4},
        {"K916", rowsOf(kK916TempLimits), 7},
        {"R651", pendrax2Rows(), 3},
        {"R363/R728",
         std::vector<SensTempLimit>(PendraxSensImpl::kTempLimits, PendraxSensImpl::kTempLimits + 1), 1},
        {"M637", rowsOf(kM637TempLimits), 3},
        {"M363", rowsOf(kM363TempLimits), 9},
        {"M728", rowsOf(kM728TempLimits), 9},
    };
}

namespace {

// These blades number their names from key 2 upward, written over the default temperatures.
std::map<int, K657BaseSensSvc::TempSens> zembal2Names(BladeNameTbl const& names) {
    auto temps = K657BaseSensSvc::defaultTemps();
    writeTempNames(temps, names, 2);
    return temps;
}

// A slot count other than 4 or 8 leaves the defaults as they are, because writeMibrelTempNames
// then writes nothing.
std::map<int, K657BaseSensSvc::TempSens> mibrelNames(unsigned slots, BladeNameTbl const& blade) {
    auto temps = K657BaseSensSvc::defaultTemps();
    writeMibrelTempNames(temps, slots, blade);
    return temps;
}

}  // namespace

std::vector<SensNameTbl> sensNameTbls() {
    return {
        {"Q916c1Ru2", zembal2Names(kQ916c1Ru2Names)},
        {"Q852c1Ru2", zembal2Names(kQ852c1Ru2Names)},
        {"Q274 (4 slots)", mibrelNames(4, kQ274BladeNames)},
        {"Q274 (8 slots)", mibrelNames(8, kQ274BladeNames)},
        {"Q709 (4 slots)", mibrelNames(4, kQ709BladeNames)},
        {"Q709 (8 slots)", mibrelNames(8, kQ709BladeNames)},
    };
}

std::vector<SensRailTbl> sensRailTbls() {
    return {
        {"R916", R916SensImpl::kRails, R916SensImpl::kRailCount},
        {"R651", Pendrax2SensImpl::kRails, Pendrax2SensImpl::kRailCount},
        {"R92", Gv867SensImpl::kRails, Gv867SensImpl::kRailCount},
    };
}

}  // namespace Hal

namespace Hal {

// The numbers after the board record are numfan, numtmp, numpwr and numcpu, in that order; for
// example, K88 passes two fans and K45 none.
std::vector<SensSuperIoTbl> sensSuperIoTbls() {
    return {
        {"K88", &kK88Board, 2, 1, 2, 2},
        {"K45", &kJx1424Board, 0, 1, 2, 2},
        {"K612", &kGv157Board, 1, 1, 2, 1},
    };
}

}  // namespace Hal

namespace Hal {

// A board record that no platform reads is listed under "none" so the checks still walk it.
std::vector<SensHostTbl> sensHostTbls() {
    return {
        {"K40/K53/K34", &kU1025Board},
        {"R97/R78/R78a/R612", &kS2707Board},
        {"none", &kS2708Board},
        {"K55/K78", &kS2721Board},
        {"K23/K66", &kS2726Board},
        {"K55/K49/K49a/K91/K637", &kS2882Board},
        {"R42", &kS5112Board},
    };
}

}  // namespace Hal
