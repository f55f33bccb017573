/*
 * Builds the R363 switch model in its constructor: the base's steps around its own 5695 chip step.
 */
#include "svc/sw/rseries/R363SwSvc.h"

#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

R363SwSvc::R363SwSvc() {
    addMgmt();
    addPmx();
    addEdges();
    add5695();
    addPci();
}

R363SwSvc::~R363SwSvc() = default;

void R363SwSvc::add5695() {
    // Keeps the eight rows with an R363 port: copper 1.1 to 1.4, then 2.1, 2.2, 4.1 and 4.2.
    putPendrax5695(switches, PendraxBoard::R363);
}

}  // namespace Hal
