#ifndef HAL_SVC_SENSOR_SENSTABLES_H
#define HAL_SVC_SENSOR_SENSTABLES_H

#include <cstddef>
#include <map>
#include <vector>

#include "svc/sensor/host/HostBoardSensImpl.h"
#include "svc/sensor/blade/K657BaseSensSvc.h"
#include "svc/sensor/board/PwBaseSensSvc.h"
#include "svc/sensor/SensTempLimit.h"
#include "svc/sensor/host/SuperIoSensSvc.h"

namespace Hal {

// Every platform's sensor tables in one place, for the checks that walk
// them. A platform joins with one line per table.
struct SensLimitTbl {
    char const* platform;
    std::vector<SensTempLimit> rows;
    // The temperature entries its service reports.
    int numtmp;
};

struct SensRailTbl {
    char const* platform;
    PwBaseSensSvc::RailRow const* rows;
    size_t count;
};

// A super-I/O board's record with the counts its service passes.
struct SensSuperIoTbl {
    char const* platform;
    SuperIoBoard const* board;
    int numfan, numtmp, numpwr, numcpu;
};

// A server board's record with the platforms whose service reads it.
struct SensHostTbl {
    char const* platforms;
    HostBoard const* board;
};

// A chassis blade service's temperature table as its constructor leaves it:
// the base's, with the service's names written over it.
struct SensNameTbl {
    char const* service;
    std::map<int, K657BaseSensSvc::TempSens> temps;
};

std::vector<SensLimitTbl> sensLimitTbls();
std::vector<SensNameTbl> sensNameTbls();
std::vector<SensSuperIoTbl> sensSuperIoTbls();
std::vector<SensRailTbl> sensRailTbls();
std::vector<SensHostTbl> sensHostTbls();

}  // namespace Hal

#endif
