/*
 * Same steps as the other NIC-only board. addPci passes NicOnlyBoard::K88, so "nicmgmt", for
 * example, gets devindex 1 and owner 0.
 */
#include "svc/sw/nic/K88SwSvc.h"

#include "svc/sw/nic/NicOnlySteps.h"

namespace Hal {

K88SwSvc::K88SwSvc() {
    addMgmt();
    addPmx();
    addPci();
}

K88SwSvc::~K88SwSvc() = default;

void K88SwSvc::addMgmt() {
    putNicOnlyMgmt(switches);
}

void K88SwSvc::addPmx() {
    putNicOnlyPmx(switches);
}

void K88SwSvc::addPci() {
    putNicOnlyPci(nics, NicOnlyBoard::K88);
}

}  // namespace Hal
