#include "svc/sw/nic/Gv867SwSvc.h"

#include "svc/sw/MgmtNicRow.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 4, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 1},
    {"nic1.1", 3, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.2", 1, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.3", 2, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
};

constexpr NicApplianceRows kRows = {mgmtNicRow(3, 2), 3, kNics};

}  // namespace

Gv867SwSvc::Gv867SwSvc() : NicApplianceBaseSwSvc(kRows) {}

Gv867SwSvc::~Gv867SwSvc() = default;

}  // namespace Hal
