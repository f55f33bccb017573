#include "svc/sw/rseries/R916SwSvc.h"

#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

const uint16_t kEthernet = 0x0200;
const uint32_t kMovedBus = 1;

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (1 management switch, 2 PMX),
// role (1 port), zivo, zivoAccel, comboPort, frontPanel, portFlag.
constexpr IfRow kMgmt[] = {
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
};

constexpr IfRow kPmx[] = {
    {"1.1", "1.1", "nic1.1", 0, 0, 0, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
    {"1.2", "1.2", "nic1.2", 0, 0, 0, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
    {"1.3", "1.3", "nic1.3", 0, 0, 0, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
};

constexpr NicRow kMgmtNic =
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 2, 0, 0, kEthernet, 0x8086, 0x10d3, 0, 0, 1};

// At home on bus 3; on bus 1 at the same device and function when an
// Ethernet function is there.
constexpr NicRow kTrafficNics[] = {
    {"nic1.1", 3, 2, 0, kEthernet, 0x8086, 0x5049, 1, 0, 2},
    {"nic1.2", 3, 1, 0, kEthernet, 0x8086, 0x5045, 1, 0, 2},
    {"nic1.3", 3, 0, 0, kEthernet, 0x8086, 0x5041, 1, 0, 2},
};

// Shares 03:01.0 with "nic1.2" and stays there when that NIC moves.
constexpr NicRow kBypassNic = {"bypass", 3, 1, 0, kEthernet, 0x15bb, 0x000b, 0, 0, 2};

}  // namespace

R916SwSvc::R916SwSvc(PciSource const& pci) : inventory(&takePci(pci)) {
    addMgmt();
    addPmx();
    addPci();
}

R916SwSvc::~R916SwSvc() = default;

void R916SwSvc::addMgmt() {
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void R916SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

// Only the location of a found function counts: its ids are not compared,
// and the moved record keeps the NIC's own.
void R916SwSvc::addPci() {
    putNic(nics, kMgmtNic);
    putNics(nics, kTrafficNics);
    putNic(nics, kBypassNic);

    PciDev::Range const found = inventory->lkup(kEthernet);
    for (auto it = found.first; it != found.second; ++it) {
        if (it->bus != kMovedBus) {
            continue;
        }
        for (NicRow const& home : kTrafficNics) {
            if (it->slot == home.slot && it->func == home.func) {
                NicRow moved = home;
                moved.bus = kMovedBus;
                putNic(nics, moved);
                break;
            }
        }
    }
}

}  // namespace Hal
