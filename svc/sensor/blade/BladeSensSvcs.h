#ifndef HAL_SVC_SENSOR_BLADESENSSVCS_H
#define HAL_SVC_SENSOR_BLADESENSSVCS_H

#include <cstddef>
#include <map>

#include "svc/sensor/blade/K657BaseSensSvc.h"
#include "svc/sensor/blade/MibrelSensImpl.h"
#include "svc/sensor/blade/Q612Za1SensImpl.h"
#include "svc/sensor/blade/Zembal2SensImpl.h"

namespace Hal {

// One temperature sensor a blade service names: written whole over the
// base's entry of its key.
struct BladeTempName {
    const char* name;
    K657TempSvc::CompType type;
    int chassis;
    int warn, trip, crit;
};

// Rows written at consecutive keys.
struct BladeNameTbl {
    const BladeTempName* rows;
    std::size_t count;
};

// Keys 2 to 7 of the Zembal2 blades.
extern const BladeNameTbl kQ916c1Ru2Names;
extern const BladeNameTbl kQ852c1Ru2Names;
// The Mibrel blades: the chassis rows by chassis size, then the blade's.
extern const BladeNameTbl kMibrelChassis4Names;
extern const BladeNameTbl kMibrelChassis8Names;
extern const BladeNameTbl kQ274BladeNames;
extern const BladeNameTbl kQ709BladeNames;

// Writes the rows of `tbl` into `temps` from key `firstKey` on.
void writeTempNames(std::map<int, K657BaseSensSvc::TempSens>& temps, const BladeNameTbl& tbl, int firstKey);
// The Mibrel naming: the chassis rows of a 4- or 8-slot chassis, then the
// blade rows after them; any other chassis size leaves `temps` alone.
void writeMibrelTempNames(std::map<int, K657BaseSensSvc::TempSens>& temps, unsigned slots,
                          const BladeNameTbl& blade);

// The chassis blades' services: the implementation built with the counts,
// then the blade's sensor names. The devices are the process's unless given.
template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Q612Za1SensSvc : public Q612Za1SensImpl {
public:
    explicit Q612Za1SensSvc(CanPicCmdDev& pic = canPicCmdDevBus1(),
                            VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : Q612Za1SensImpl(NumFan, NumTmp, NumPwr, NumCpu, pic, cpldDev) {}
    ~Q612Za1SensSvc() override = default;
};

template <const BladeNameTbl& Names, int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Zembal2SensSvc : public Zembal2SensImpl {
public:
    explicit Zembal2SensSvc(CanPicCmdDev& pic = canPicCmdDevBus1(),
                            VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : Zembal2SensImpl(pic, cpldDev) {
        init(NumFan, NumTmp, NumPwr, NumCpu);
        writeTempNames(temps, Names, 2);
    }
    ~Zembal2SensSvc() override = default;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Q916c1Ru2SensSvc : public Zembal2SensSvc<kQ916c1Ru2Names, NumFan, NumTmp, NumPwr, NumCpu> {
public:
    using Zembal2SensSvc<kQ916c1Ru2Names, NumFan, NumTmp, NumPwr, NumCpu>::Zembal2SensSvc;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Q852c1Ru2SensSvc : public Zembal2SensSvc<kQ852c1Ru2Names, NumFan, NumTmp, NumPwr, NumCpu> {
public:
    using Zembal2SensSvc<kQ852c1Ru2Names, NumFan, NumTmp, NumPwr, NumCpu>::Zembal2SensSvc;
};

template <const BladeNameTbl& Blade, int NumFan, int NumTmp, int NumPwr, int NumCpu>
class MibrelSensSvc : public MibrelSensImpl {
public:
    explicit MibrelSensSvc(CanPicCmdDev& pic = canPicCmdDevBus1(),
                           VoltraneCpldDev& cpldDev = voltraneCpldDev())
        : MibrelSensImpl(pic, cpldDev) {
        init(NumFan, NumTmp, NumPwr, NumCpu);
        writeMibrelTempNames(temps, chassisSlots, Blade);
    }
    ~MibrelSensSvc() override = default;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Q274SensSvc : public MibrelSensSvc<kQ274BladeNames, NumFan, NumTmp, NumPwr, NumCpu> {
public:
    using MibrelSensSvc<kQ274BladeNames, NumFan, NumTmp, NumPwr, NumCpu>::MibrelSensSvc;
};

template <int NumFan, int NumTmp, int NumPwr, int NumCpu>
class Q709SensSvc : public MibrelSensSvc<kQ709BladeNames, NumFan, NumTmp, NumPwr, NumCpu> {
public:
    using MibrelSensSvc<kQ709BladeNames, NumFan, NumTmp, NumPwr, NumCpu>::MibrelSensSvc;
};

}  // namespace Hal

#endif
