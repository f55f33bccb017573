#include "svc/sw/ormkil/OrmkilSwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

// "mgmt" is what the user sees of the management NIC; "4.0" is the second
// host NIC, cabled to the switch's port "0.0".
constexpr IfRow kMgmtIntfcs[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 3, 2, Intfc::OWNER_HOST, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"4.0", "0.0", "nic4.0", 0, 1, 0, 0, 3, 2, Intfc::OWNER_HOST, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"0.0", "4.0", "nic0.0", 0, 1, 0, 0, 3, 2, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
};

constexpr SwitchRow kMgmtSwitch = {SW_MGMT, 0, 0, kMgmtIntfcs};

constexpr NicRow kMgmtNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 19, 0, 0x0200, 0x100B, 0x0020, 0, 0, 1},
    {"nic4.0", 0, 20, 0, 0x0200, 0x100B, 0x0020, 0, 0, 1},
};

}  // namespace

OrmkilSwSvc::~OrmkilSwSvc() = default;

void OrmkilSwSvc::addMgmt() {
    putNics(nics, kMgmtNics);
    putSwitch(switches, kMgmtSwitch);
}

}  // namespace Hal
