#include "svc/sw/nic/Gv836SwSvc.h"

#include "svc/sw/MgmtNicRow.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 3, 1, 0, 0x0200, 0x8086, 0x1229, 6, 0, 1},
    {"nic1.1", 1, 1, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.2", 2, 4, 0, 0x0200, 0x1374, 0x0024, 6, 0, 2},
    {"nic1.3", 2, 4, 1, 0x0200, 0x1374, 0x0024, 6, 0, 2},
};

constexpr NicApplianceRows kRows = {mgmtNicRow(3, 2), 3, kNics};

}  // namespace

Gv836SwSvc::Gv836SwSvc() : NicApplianceBaseSwSvc(kRows) {}

Gv836SwSvc::~Gv836SwSvc() = default;

}  // namespace Hal
