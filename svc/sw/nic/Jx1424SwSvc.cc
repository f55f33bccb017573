/*
 * Models a NIC-only board through the shared NicOnlySteps calls. addPci passes NicOnlyBoard::K45,
 * which picks that column's devindex and owner.
 */
#include "svc/sw/nic/Jx1424SwSvc.h"

#include "svc/sw/nic/NicOnlySteps.h"

namespace Hal {

Jx1424SwSvc::Jx1424SwSvc() {
    addMgmt();
    addPmx();
    addPci();
}

Jx1424SwSvc::~Jx1424SwSvc() = default;

void Jx1424SwSvc::addMgmt() {
    putNicOnlyMgmt(switches);
}

void Jx1424SwSvc::addPmx() {
    putNicOnlyPmx(switches);
}

void Jx1424SwSvc::addPci() {
    putNicOnlyPci(nics, NicOnlyBoard::K45);
}

}  // namespace Hal
