#include "svc/sw/nic/NicOnlySteps.h"

#include <cstddef>
#include <cstdint>

#include "svc/sw/MgmtNicRow.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

constexpr IfRow kMgmt[] = {mgmtNicRow(2, 3)};

// Plain ports: nothing hidden, no chip behind them, so no chip ports.
constexpr IfRow kPmx[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"1.1", "1.1", "nic1.1", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"1.2", "1.2", "nic1.2", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
};

// All three NICs are the same device; "nic1.1" is function 1 and "nic1.2"
// function 0. Each board reads its own column of devindex and owner.
struct BoardNicRow {
    char const* name;
    uint32_t bus;
    uint32_t slot;
    uint32_t func;
    uint8_t devindex[2];  // by NicOnlyBoard
    uint16_t owner[2];
};

constexpr BoardNicRow kNics[] = {
    // name, bus, slot, func, devindex {K88, K45}, owner {K88, K45}
    {"nicmgmt", 5, 0, 0, {1, 0}, {0, 1}},
    {"nic1.1", 6, 0, 1, {2, 0}, {1, 2}},
    {"nic1.2", 6, 0, 0, {2, 0}, {2, 2}},
};

}  // namespace

void putNicOnlyMgmt(std::map<SwitchName, Switch>& switches) {
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void putNicOnlyPmx(std::map<SwitchName, Switch>& switches) {
    putSwitch(switches, {SW_PMX, 0, 0, kPmx});
}

void putNicOnlyPci(std::map<std::string, PciDevInfo>& nics, NicOnlyBoard board) {
    std::size_t const col = static_cast<std::size_t>(board);
    for (BoardNicRow const& row : kNics) {
        putNic(nics, {row.name, row.bus, row.slot, row.func, 0x0200, 0x8086, 0x105e, 0x6, row.devindex[col],
                      row.owner[col]});
    }
}

}  // namespace Hal
