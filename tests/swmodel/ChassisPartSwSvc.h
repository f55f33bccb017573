#ifndef HAL_TESTS_SWMODEL_CHASSISPARTSWSVC_H
#define HAL_TESTS_SWMODEL_CHASSISPARTSWSVC_H

#include "ChassisBladeKit.h"
#include "svc/sw/blade/ChassisBaseSwSvc.h"
#include "svc/sw/blade/K657SwSvc.h"

namespace HalTest {

// The base's part of a blade model, in the blade models' order: management
// switch and backplane by chassis size, host NICs, the four chips, then the
// core mesh over both backplane switches.
class ChassisPartSwSvc : public Hal::ChassisBaseSwSvc {
public:
    ChassisPartSwSvc() {
        addMgmt();
        addMgmtBkplane();
        addPuNics();
        addBkplane5675_1();
        addBkplane5675_2(true);
        addFab5675QBRX();
        addExt56503();
        addCoreBkplane(Hal::SW_5675_1, Hal::SW_5675_2, true);
    }
};

// The K657 blocks made public, for cases that run them one by one.
class OpenK657SwSvc : public BladeKit::OpenBlade<Hal::K657SwSvc> {
public:
    using Hal::K657SwSvc::addExt5697;
    using Hal::K657SwSvc::addFab5675;
    using Hal::K657SwSvc::addFab5676;
    using Hal::K657SwSvc::addGastrel5697;
    using Hal::K657SwSvc::addGastrelEdges;
    using Hal::K657SwSvc::addP2Nics;
    using Hal::K657SwSvc::addP3Nics;
    using Hal::K657SwSvc::addP4Nics;
    using Hal::K657SwSvc::addPmx;
    using Hal::K657SwSvc::addWembril4W4Edges;
    using Hal::K657SwSvc::addWembrilEdges;
    using Hal::K657SwSvc::addZorlimEdges;
};

// A K657 blade running every block after the management switch and its
// backplane; later NIC and edge sets overwrite earlier ones of a name.
class K657AllSwSvc : public OpenK657SwSvc {
public:
    K657AllSwSvc() {
        addMgmt();
        addMgmtBkplane();
        addP4Nics();
        addP3Nics();
        addP2Nics();
        addFab5676();
        addFab5675();
        addGastrel5697();
        addPmx();
        addExt5697();
        addWembril4W4Edges();
        addWembrilEdges();
        addZorlimEdges();
        addGastrelEdges();
    }
};

}  // namespace HalTest

#endif
