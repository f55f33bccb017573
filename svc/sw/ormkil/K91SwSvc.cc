#include "svc/sw/ormkil/K91SwSvc.h"

#include "core/LogDev.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

char const kSite[] = "sw/K91SwSvc";

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port, 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
    {"0.2", "0.2", "nic0.2", 0, 1, 0, 0, 2, 3, 2, 3, 1, 0, 0, 0, 0},
    {"0.3", "0.3", "nic0.3", 0, 1, 0, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
    {"0.4", "0.4", "nic0.4", 0, 1, 0, 0, 2, 3, 2, 1, 0, 0, 0, 0, 0},
};

// The extra host ports share chip ports 10 and 11 with "4.1" and "4.2".
constexpr IfRow k5692_2[] = {
    {"4.3", "0.3", "5692_2", 10, 1, 0, 0, 2, 3, 3, 3, 0, 0, 0, 0, 0},
    {"4.4", "0.4", "5692_2", 11, 1, 0, 0, 2, 3, 3, 3, 0, 0, 0, 0, 0},
};

// "3.2" replaces the base's plain link.
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type, localSlot, remoteSlot, shadow
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
    {"0.2", SW_PMX, "4.2", SW_ZIVO},
    {"3.2", SW_5692_2, "3.1", SW_5692_1, SwSvc::EDGE_LINK, 0, 0, 1},
    {"4.3", SW_5692_2, "0.3", SW_3},
    {"0.3", SW_PMX, "4.3", SW_ZIVO},
    {"4.4", SW_5692_2, "0.4", SW_3},
    {"0.4", SW_PMX, "4.4", SW_ZIVO},
};

constexpr NicRow kNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 3, 8, 0, 0x0200, 0x8086, 0x1229, 0, 0, 1},
    {"nic0.1", 2, 9, 1, 0x0200, 0x14e4, 0x1648, 3, 0, 2},
    {"nic0.2", 2, 9, 0, 0x0200, 0x14e4, 0x1648, 3, 1, 2},
    {"nic0.3", 1, 3, 1, 0x0200, 0x14e4, 0x1648, 3, 2, 2},
    {"nic0.4", 1, 3, 0, 0x0200, 0x14e4, 0x1648, 3, 3, 2},
};

// Where the second data NIC device may sit: device 3 or device 4 of bus 1.
// Any Ethernet function found at one of these places moves the NIC there,
// whatever its vendor and device id.
constexpr NicRow kNicPlaces[] = {
    {"nic0.3", 1, 3, 1, 0x0200, 0x14e4, 0x1648, 3, 2, 2},
    {"nic0.4", 1, 3, 0, 0x0200, 0x14e4, 0x1648, 3, 3, 2},
    {"nic0.3", 1, 4, 1, 0x0200, 0x14e4, 0x1648, 3, 2, 2},
    {"nic0.4", 1, 4, 0, 0x0200, 0x14e4, 0x1648, 3, 3, 2},
};

}  // namespace

K91SwSvc::K91SwSvc(PciSource const& pci) : inventory(takePci(pci)) {
    addPmx();
    mod5692_2();
    modEdges();
    modPci();
}

K91SwSvc::~K91SwSvc() = default;

void K91SwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void K91SwSvc::mod5692_2() {
    putIntfcs(switches, SW_5692_2, k5692_2);
}

void K91SwSvc::modEdges() {
    putEdges(edges, kEdges);
}

void K91SwSvc::modPci() {
    putNics(nics, kNics);

    bool foundAt3 = false;
    bool foundAt4 = false;
    PciDev::Range const ethernet = inventory.lkup(0x0200);
    for (auto it = ethernet.first; it != ethernet.second; ++it) {
        for (NicRow const& place : kNicPlaces) {
            if (it->bus == place.bus && it->slot == place.slot && it->func == place.func) {
                putNic(nics, place);
                (place.slot == 3 ? foundAt3 : foundAt4) = true;
            }
        }
    }
    // The entries stay as stored either way; the model is still usable.
    if (foundAt3 == foundAt4) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << (foundAt3 ? "Found Network Devices on both 01:03.x and 01:04.x"
                         : "No Network Device found on either 01:03.x or 01:04.x")
            << std::endl;
    }
}

}  // namespace Hal
