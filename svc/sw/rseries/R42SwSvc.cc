#include "svc/sw/rseries/R42SwSvc.h"

#include "svc/sw/SwModelRows.h"
#include "svc/sw/rseries/RSeriesSteps.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 3, 2, 0, 0x0200, 0x8086, 0x1076, 0, 0, 1},
    {"nic0.1", 1, 1, 0, 0x0200, 0x8086, 0x1075, 0, 0, 2},
};

}  // namespace

R42SwSvc::R42SwSvc() {
    addPmx();
    modEdges();
    modPci();
}

R42SwSvc::~R42SwSvc() = default;

// Replaces the base's switch 2 whole.
void R42SwSvc::addPmx() {
    putRSeriesPmx(switches);
}

void R42SwSvc::modEdges() {
    putRSeries5693Uplink(edges);
}

void R42SwSvc::modPci() {
    putNics(nics, kNics);
}

}  // namespace Hal
