#include "svc/sw/nic/Gv157SwSvc.h"

#include "svc/sw/MgmtNicRow.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 6, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 1},
    {"nic1.1", 6, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.2", 5, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.3", 5, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
};

constexpr NicApplianceRows kRows = {mgmtNicRow(2, 3), 3, kNics};

}  // namespace

Gv157SwSvc::Gv157SwSvc() : NicApplianceBaseSwSvc(kRows) {}

Gv157SwSvc::~Gv157SwSvc() = default;

}  // namespace Hal
