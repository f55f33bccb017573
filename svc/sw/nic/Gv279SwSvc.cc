/*
 * Supplies the fixed rows of a board with eight NIC functions and no switch chip.
 * NicApplianceBaseSwSvc builds the management switch, the PMX switch and the NIC records from
 * them, and nothing is probed.
 */
#include "svc/sw/nic/Gv279SwSvc.h"

#include "svc/sw/MgmtNicRow.h"

namespace Hal {

namespace {

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 4, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 1},
    {"nic1.1", 4, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.2", 5, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic1.3", 5, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic2.1", 2, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic2.2", 2, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic2.3", 3, 0, 1, 0x0200, 0x8086, 0x105e, 6, 0, 2},
    {"nic2.4", 3, 0, 0, 0x0200, 0x8086, 0x105e, 6, 0, 2},
};

// Seven PMX ports take every row of the base's table, and each names a NIC listed above.
constexpr NicApplianceRows kRows = {mgmtNicRow(2, 3), 7, kNics};

}  // namespace

Gv279SwSvc::Gv279SwSvc() : NicApplianceBaseSwSvc(kRows) {}

Gv279SwSvc::~Gv279SwSvc() = default;

}  // namespace Hal
