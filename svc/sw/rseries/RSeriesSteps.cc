#include "svc/sw/rseries/RSeriesSteps.h"

#include <cstdint>
#include <vector>

#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvc.h"

namespace Hal {

namespace {

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (2 PMX, 3 switch), role
// (1 port, 3 uplink), zivo, zivoAccel, comboPort, frontPanel, portFlag.

constexpr IfRow kPmx[] = {
    {"0.1", "0.1", "nic0.1", 0, 1, 1, 0, 2, 3, 2, 3, 1, 1, 0, 0, 0},
};

constexpr EdgeRow k5693Uplink[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"4.1", SW_5693_1, "0.1", SW_PMX, SwSvc::EDGE_LINK},
};

constexpr NicRow kHostNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 0, 8, 0, 0x0200, 0x8086, 0x1229, 0x10, 0, 1},
    {"nic0.1", 2, 7, 0, 0x0200, 0x8086, 0x100f, 0x01, 0, 2},
};

// One interface of the Pendrax 5695 chip with its chip port on each board;
// the interface's own chip-port column is not read.
constexpr uint16_t kNoPort = 0xffff;  // the board lacks the port
struct PendraxChipRow {
    uint16_t port[2];  // by PendraxBoard
    IfRow intfc;
};

constexpr PendraxChipRow kPendrax5695[] = {
    // R363, R728 chip port; name, peer, device, (chipPort), hidden, primary, portIndex, mediaType,
    // speed, owner, role, zivo, zivoAccel, comboPort, frontPanel, portFlag
    {{0, 0}, {"1.1", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{1, 1}, {"1.2", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{2, 2}, {"1.3", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{3, 3}, {"1.4", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{kNoPort, 8}, {"1.5", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{kNoPort, 9}, {"1.6", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{kNoPort, 10}, {"1.7", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{kNoPort, 11}, {"1.8", "4.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0}},
    {{4, 4}, {"2.1", "4.1", "5695", 0, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1}},
    {{5, 5}, {"2.2", "4.1", "5695", 0, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1}},
    {{6, 6}, {"4.1", "0.1", "5695", 0, 1, 1, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0}},
    {{7, 7}, {"4.2", "0.2", "5695", 0, 1, 0, 0, 1, 3, 3, 3, 0, 0, 0, 0, 0}},
};

}  // namespace

void putRSeriesPmx(std::map<SwitchName, Switch>& switches) {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void putRSeries5693Uplink(std::map<std::string, SwEdge>& edges) {
    putEdges(edges, k5693Uplink);
}

void putRSeriesHostNics(std::map<std::string, PciDevInfo>& nics) {
    putNics(nics, kHostNics);
}

void putPendrax5695(std::map<SwitchName, Switch>& switches, PendraxBoard board) {
    std::vector<IfRow> rows;
    for (PendraxChipRow const& r : kPendrax5695) {
        uint16_t const port = r.port[static_cast<int>(board)];
        if (port != kNoPort) {
            rows.push_back(r.intfc);
            rows.back().chipPort = port;
        }
    }
    putSwitch(switches, {SW_5695, 0, 0, Rows<IfRow>(rows.data(), rows.size())});
}

}  // namespace Hal
