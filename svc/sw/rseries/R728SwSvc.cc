/*
 * Builds the R728 switch model in its constructor: the base's steps around its own 5695 chip step.
 */
#include "svc/sw/rseries/R728SwSvc.h"

#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

R728SwSvc::R728SwSvc() {
    addMgmt();
    addPmx();
    addEdges();
    add5695();
    addPci();
}

R728SwSvc::~R728SwSvc() = default;

void R728SwSvc::add5695() {
    // Keeps all twelve rows; copper ports 1.5 to 1.8 land on chip ports 8 to 11.
    putPendrax5695(switches, PendraxBoard::R728);
}

}  // namespace Hal
