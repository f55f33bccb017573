#include "svc/sw/nic/NicApplianceBaseSwSvc.h"

#include <algorithm>

namespace Hal {

namespace {

// clang-format off
// In the order they are added; a board with fewer ports takes the first.
constexpr IfRow kPmxPorts[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"1.1", "1.1", "nic1.1", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"1.2", "1.2", "nic1.2", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"1.3", "1.3", "nic1.3", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"2.2", "2.2", "nic2.2", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"2.1", "2.1", "nic2.1", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"2.4", "2.4", "nic2.4", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"2.3", "2.3", "nic2.3", 0, 0, 0, 0, 2, 3, Intfc::OWNER_PMX, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
};
// clang-format on

constexpr std::size_t kPmxPortCount = sizeof kPmxPorts / sizeof kPmxPorts[0];

}  // namespace

NicApplianceBaseSwSvc::NicApplianceBaseSwSvc(NicApplianceRows const& rows) : m_p_rows(&rows) {
    addMgmt();
    addPmx();
    addPci();
}

NicApplianceBaseSwSvc::~NicApplianceBaseSwSvc() = default;

void NicApplianceBaseSwSvc::addMgmt() {
    putSwitch(switches, {SW_MGMT, 0, 0, Rows<IfRow>(&m_p_rows->mgmt, 1)});
}

void NicApplianceBaseSwSvc::addPmx() {
    putSwitch(switches, {SW_PMX, 0, 0, Rows<IfRow>(kPmxPorts, std::min(m_p_rows->pmxPorts, kPmxPortCount))});
}

void NicApplianceBaseSwSvc::addPci() {
    putNics(nics, m_p_rows->nics);
}

}  // namespace Hal
