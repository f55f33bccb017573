#ifndef HAL_TESTS_SWMODEL_LOPBOARDMODELS_H
#define HAL_TESTS_SWMODEL_LOPBOARDMODELS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "LopBoardKit.h"
#include "svc/sw/SwSvc.h"
#include "svc/sw/blade/UlvarethSwSvc.h"
#include "svc/sw/ostravin/K385SwSvc.h"
#include "svc/sw/ostravin/K665SwSvc.h"
#include "svc/sw/ostravin/OstravinSwSvc.h"

namespace HalTest {

// The Ostravin base's steps made public, with the bridge numbering it
// leaves, for cases that run steps one by one; builds nothing itself.
class OpenOstravin : public Hal::OstravinSwSvc {
public:
    using OstravinSwSvc::activateQBRX;
    using OstravinSwSvc::add56843;
    using OstravinSwSvc::addEdges;
    using OstravinSwSvc::addMgmt;
    using OstravinSwSvc::addPci;

    uint32_t xnlCounter() const { return hlprs_.xnlCounter; }
    uint32_t xnlExtra() const { return hlprs_.xnlExtra; }
};

// The Ulvareth base's step made public, with the switch map to store a
// record before it; builds nothing itself.
class OpenUlvareth : public Hal::UlvarethSwSvc {
public:
    using UlvarethSwSvc::addMgmt;
    std::map<Hal::SwitchName, Hal::Switch>& switches() { return swmap_; }
};

// What every Ulvareth blade's model builds first, as the blade models call
// it.
class UlvarethMgmtSwSvc : public Hal::UlvarethSwSvc {
public:
    UlvarethMgmtSwSvc() { addMgmt(0x1656, {0, 0, 0}, 0); }
};

using BoardKit::addEnhancedBridge;

// The K385 of the golden file: 8 CPUs, no "/QBRX", bridges of eight engines
// on buses 5 and 9.
inline LopKit::Board k385Board() {
    LopKit::Board b;
    addEnhancedBridge(b, 5, 8);
    addEnhancedBridge(b, 9, 8);
    return b;
}

// The K665 of the golden file: 8 CPUs, no "/QBRX", one bridge of sixteen
// engines (eight ordinary, eight overflow) on bus 7.
inline LopKit::Board k665Board() {
    LopKit::Board b;
    addEnhancedBridge(b, 7, 16);
    return b;
}

}  // namespace HalTest

#endif
