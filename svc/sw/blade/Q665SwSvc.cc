#include "svc/sw/blade/Q665SwSvc.h"

#include <array>
#include <ostream>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/PciDev.h"
#include "svc/sw/ChipPortRows.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/QBRXStateFile.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

char const kSite[] = "sw/Q665SwSvc";

constexpr char k56822[] = "56822";
const uint32_t kUnit5Speed = 7;

// A port of the 56822 that is no HiGig port towards the bridge, with the
// columns that set it apart: whether it is internal, media, speed and second
// speed, MTU, and for a front port its index among the front ports (which
// also marks it as one).
constexpr IfRow port56822(char const* name, uint16_t chipPort, uint8_t hidden, uint32_t mediaType, uint32_t speed,
                          uint32_t altSpeed, uint32_t mtu, int frontIndex = -1) {
    const uint8_t front = frontIndex >= 0 ? 1 : 0;
    // clang-format off
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag, mtu, altSpeed
    return {name, "4.1", k56822, chipPort, hidden, 0, static_cast<uint32_t>(front ? frontIndex : 0), mediaType, speed,
            Intfc::OWNER_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, front, front, mtu, altSpeed};
    // clang-format on
}

// The 56822's interfaces: three HiGig ports towards the bridge, one towards
// the chassis ("4.4"), three towards the mezzanine at `unit5Speed`, a
// 1 Gb/s port and eight front ports on chip ports 24 down to 17.
constexpr std::array<IfRow, 16> ports56822(uint32_t unit5Speed) {
    // clang-format off
    return {{
        ChipPorts::higig(k56822, "4.1", 7), ChipPorts::higig(k56822, "4.2", 8), ChipPorts::higig(k56822, "4.3", 9),
        port56822("4.4", 15, 1, 22, 4, 4, 9400),
        port56822("5.1", 10, 1, 22, unit5Speed, unit5Speed, 9400),
        port56822("5.2", 11, 1, 22, unit5Speed, unit5Speed, 9400),
        port56822("5.3", 12, 1, 22, unit5Speed, unit5Speed, 9400),
        port56822("9.1", 25, 1, 1, 3, 0, 9400),
        port56822("1.1", 24, 0, 19, 4, 0, 9198, 0), port56822("1.2", 23, 0, 19, 4, 0, 9198, 1),
        port56822("1.3", 22, 0, 19, 4, 0, 9198, 2), port56822("1.4", 21, 0, 19, 4, 0, 9198, 3),
        port56822("1.5", 20, 0, 19, 4, 0, 9198, 4), port56822("1.6", 19, 0, 19, 4, 0, 9198, 5),
        port56822("1.7", 18, 0, 19, 4, 0, 9198, 6), port56822("1.8", 17, 0, 19, 4, 0, 9198, 7),
    }};
    // clang-format on
}

// name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
constexpr NicRow k56822Nic = {k56822, 0, 2, 0, 0x0200, 0x14E4, 0xB822, 0x11, 0, Intfc::OWNER_SWITCH};

// The blade's wiring beyond this model: the unit-5 links are followed to
// "4.1" of switch 0, "4.4" and "9.1" name no peer; neither 0 nor 37 is a
// switch of this model.
constexpr EdgeRow kEdges[] = {
    {"5.1", SW_56822, "4.1", SW_NONE, SwSvc::EDGE_QBRX},
    {"5.2", SW_56822, "4.1", SW_NONE, SwSvc::EDGE_QBRX},
    {"5.3", SW_56822, "4.1", SW_NONE, SwSvc::EDGE_QBRX},
    {"4.4", SW_56822, "", SW_37, SwSvc::EDGE_PLAIN},
    {"9.1", SW_56822, "", SW_56822, SwSvc::EDGE_PLAIN},
};

// The bridge serves all of the blade's CPUs; it may offer up to this many
// further engines as overflow engines.
const uint8_t kBridgeXnls = 8;

}  // namespace

Q665SwSvc::Q665SwSvc() : hlprs_(swmap_, swedges_, pci_, qbrxs, [this]() -> PciDev const& { return *pciDev_; }) {
    addMgmt(0x1656, {0, 0, 0}, 0);
    addEdges();
    // This class's ports, also when building a derived blade.
    Q665SwSvc::add56822();
    addPci();
    activateQBRX();
    hlprs_.addVTrunk(vtrunks, 8, 0, 4096);
}

Q665SwSvc::~Q665SwSvc() = default;

void Q665SwSvc::add56822() {
    put56822(kUnit5Speed);
}

void Q665SwSvc::put56822(uint32_t unit5Speed) {
    std::array<IfRow, 16> const rows = ports56822(unit5Speed);
    putSwitch(swmap_, {SW_56822, 0, 3, Rows<IfRow>(rows.data(), rows.size())});
}

void Q665SwSvc::addPci() {
    putNic(pci_, k56822Nic);
}

void Q665SwSvc::addEdges() {
    putEdges(swedges_, kEdges);
}

void Q665SwSvc::activateQBRX() {
    // No file, no number in it or one above 1: the bridge is published.
    const uint32_t state = QBRXStateFile::state(1, 1);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "Set QBRX activate state to " << state << std::endl;
    }
    std::vector<uint32_t> const buses = hlprs_.enhancedBridgeBuses();
    if (buses.empty()) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - No QBRXe2 found on this platform (Q665)."
                                                 << std::endl;
        return;
    }
    // The blade has one mezzanine: a further LBB is not its bridge.
    const uint32_t bus = buses[0];
    if (state == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Not publishing any QBRXs" << std::endl;
        return;
    }
    hlprs_.addQBRXe2(0, static_cast<int32_t>(bus), "4.1", SW_56822, 1, kBridgeXnls, -1);
    // Stored also when the bridge showed no engine and so has no switch.
    hlprs_.addBridgePorts(SW_56822, {"4.2", "4.3"}, 0);
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Activate mezzanine QBRXe on bus " << bus << std::endl;
}

}  // namespace Hal
