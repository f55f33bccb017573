#include "svc/sw/blade/Q274SwSvc.h"

#include <ostream>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/PciDev.h"
#include "svc/platform/PlatformSvc.h"
#include "svc/sw/ChipPortRows.h"
#include "svc/sw/IfBundle.h"
#include "svc/sw/Intfc.h"
#include "svc/sw/QBRXStateFile.h"

namespace Hal {

namespace {

char const kSite[] = "sw/Q274SwSvc";

constexpr char k56844[] = "56844";
constexpr char k56745[] = "56745";

// Six HiGig ports towards the bridges, two to the 56745, one 1 Gb/s port,
// sixteen 10 Gb/s front ports and the four 40 Gb/s ports that each bundle
// four of them (on the chip port of the first).
// clang-format off
constexpr IfRow k56844Ports[] = {
    ChipPorts::higig(k56844, "4.1", 4), ChipPorts::higig(k56844, "4.2", 5), ChipPorts::higig(k56844, "4.3", 6),
    ChipPorts::higig(k56844, "4.4", 7), ChipPorts::higig(k56844, "4.5", 8), ChipPorts::higig(k56844, "4.6", 9),
    ChipPorts::higig(k56844, "8.1", 2, 8), ChipPorts::higig(k56844, "8.2", 3, 8),
    ChipPorts::port9(k56844, 1),
    ChipPorts::front1(k56844, "1.1", 10),  ChipPorts::front1(k56844, "1.2", 11),
    ChipPorts::front1(k56844, "1.3", 12),  ChipPorts::front1(k56844, "1.4", 13),
    ChipPorts::front1(k56844, "1.5", 14),  ChipPorts::front1(k56844, "1.6", 15),
    ChipPorts::front1(k56844, "1.7", 16),  ChipPorts::front1(k56844, "1.8", 17),
    ChipPorts::front1(k56844, "1.9", 18),  ChipPorts::front1(k56844, "1.10", 19),
    ChipPorts::front1(k56844, "1.11", 20), ChipPorts::front1(k56844, "1.12", 21),
    ChipPorts::front1(k56844, "1.13", 22), ChipPorts::front1(k56844, "1.14", 23),
    ChipPorts::front1(k56844, "1.15", 24), ChipPorts::front1(k56844, "1.16", 25),
    ChipPorts::front2(k56844, "2.1", 10),  ChipPorts::front2(k56844, "2.2", 14),
    ChipPorts::front2(k56844, "2.3", 18),  ChipPorts::front2(k56844, "2.4", 22),
};
// clang-format on
static_assert(sizeof k56844Ports / sizeof k56844Ports[0] == 29, "6 + 2 HiGig, 9.1, 16 + 4 front ports");

// The 40 Gb/s ports over the 10 Gb/s ports they bundle; the last two are
// joined.
constexpr IfBundleRow k56844Bundles[] = {
    {"2.1", "1.1 1.2 1.3 1.4", false},
    {"2.2", "1.5 1.6 1.7 1.8", false},
    {"2.3", "1.9 1.10 1.11 1.12", true},
    {"2.4", "1.13 1.14 1.15 1.16", true},
};

// The 56745's ports, all internal and of the chip. Its links to the 56844
// and its mesh ports name the first port of their half as peer; only the
// mesh ports run at the chassis's backplane speed.
// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner, role, zivo, zivoAccel, comboPort, frontPanel,
// portFlag, mtu, altSpeed, backplane.
// clang-format off
constexpr IfRow link56844(char const* name, char const* peer, uint16_t chipPort) {
    return {name, peer, k56745, chipPort, 1, 0, 0, 22, 8, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0,
            9400, 8, 0};
}
constexpr IfRow meshPort(char const* name, char const* peer, uint16_t chipPort) {
    return {name, peer, k56745, chipPort, 1, 0, 0, 22, 8, Intfc::OWNER_SWITCH, Intfc::ROLE_3, 0, 0, 0, 0, 0,
            9400, 0, 1};
}
constexpr IfRow gigPort(char const* name, uint16_t chipPort) {
    return {name, "4.1", k56745, chipPort, 1, 0, 0, 1, 3, Intfc::OWNER_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0,
            9400};
}
constexpr IfRow k56745Ports[] = {
    link56844("5.8", "5.1", 6), link56844("6.8", "6.1", 5),
    meshPort("5.1", "5.1", 14), meshPort("5.2", "5.1", 15), meshPort("5.3", "5.1", 16), meshPort("5.4", "5.1", 17),
    meshPort("5.5", "5.1", 18), meshPort("5.6", "5.1", 19), meshPort("5.7", "5.1", 20),
    meshPort("6.1", "6.1", 7),  meshPort("6.2", "6.1", 8),  meshPort("6.3", "6.1", 9),  meshPort("6.4", "6.1", 10),
    meshPort("6.5", "6.1", 11), meshPort("6.6", "6.1", 12), meshPort("6.7", "6.1", 13),
    gigPort("4.7", 1), gigPort("4.8", 2), gigPort("4.9", 3), gigPort("4.10", 4),
};
// clang-format on
static_assert(sizeof k56745Ports / sizeof k56745Ports[0] == 20, "2 links, 14 mesh ports, 4 1 Gb/s ports");

// The 56844's links to the 56745 are followed from its end; its 1 Gb/s
// port leads out of the blade.
constexpr EdgeRow kEdges[] = {
    {"8.1", SW_56844, "5.8", SW_56745, SwSvc::EDGE_LINK},
    {"8.2", SW_56844, "6.8", SW_56745, SwSvc::EDGE_LINK},
    {"9.1", SW_56844, "", SW_56844, SwSvc::EDGE_PLAIN},
};

// The 56745's ends of those links, and its 1 Gb/s ports, which lead to no
// switch of this model.
constexpr EdgeRow kBkplaneEdges[] = {
    {"5.8", SW_56745, "8.1", SW_56844, SwSvc::EDGE_LINK},
    {"6.8", SW_56745, "8.2", SW_56844, SwSvc::EDGE_LINK},
    {"4.7", SW_56745, "", SW_37, SwSvc::EDGE_PLAIN},
    {"4.8", SW_56745, "", SW_37, SwSvc::EDGE_PLAIN},
    {"4.9", SW_56745, "", SW_37, SwSvc::EDGE_PLAIN},
    {"4.10", SW_56745, "", SW_37, SwSvc::EDGE_PLAIN},
};

// Each bridge is cabled to three HiGig ports of the 56844; the engines'
// links end at the first, the others lead to its first engine.
const uint8_t kBridgeXnls = 12;
// With both bridges each serves half of the blade's 24 CPUs: the second
// bridge's ordinary engines follow the first's from 0.13, and each
// bridge's overflow engines are numbered 12 past its running number, after
// all the ordinary ones.
const uint32_t kSecondBridgeFrom = 12;
const uint32_t kOverflowOffset = 12;

}  // namespace

Q274SwSvc::Q274SwSvc() : hlprs_(swmap_, swedges_, pci_, qbrxs, [this]() -> PciDev const& { return *pciDev_; }) {
    // Set first, so that it holds even when the model cannot be built.
    modidsPerSlot_ = 6;
    addMgmt();
    addMgmtBkplane();
    addExt56844();
    addEdges();
    addBkplane56745();
    addBkplaneEdges(true);
    activateQBRX();
    hlprs_.addVTrunk(vtrunks, 24, 0, 4096);
}

Q274SwSvc::~Q274SwSvc() = default;

void Q274SwSvc::setMaxMediaSpeed(PlatformSvc& platform, Intfc& intfc) {
    if (intfc.backplane != 0) {
        intfc.speed = platform.getChassisBackplaneSpeed();
    }
}

void Q274SwSvc::addExt56844() {
    putSwitch(swmap_, {SW_56844, 0, 5, k56844Ports});
    SwSvcHlprs::addIfBundles(ifbundles, k56844Bundles, IfBundle::TYPE_1);
}

void Q274SwSvc::addEdges() {
    putEdges(swedges_, kEdges);
}

void Q274SwSvc::addBkplane56745() {
    putSwitch(swmap_, {SW_56745, 1, 0, k56745Ports});
}

void Q274SwSvc::addBkplaneEdges(bool withSecond) {
    // Both halves of the mesh lie on the one backplane switch.
    addCoreBkplane(SW_56745, SW_56745, withSecond);
    putEdges(swedges_, kBkplaneEdges);
}

void Q274SwSvc::activateQBRX() {
    // No file, no number in it or one above 2: both bridges.
    const uint32_t state = QBRXStateFile::state(2, 2);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "Set QBRX activate state to " << state << std::endl;
    }
    std::vector<uint32_t> const buses = hlprs_.enhancedBridgeBuses();
    if (buses.size() < 2) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, kSite, __LINE__, true) << "Dataplane INOPERABLE - only " << buses.size()
                                                 << " QBRXes found on this platform (Q274)." << std::endl;
        return;
    }
    // The bridge found second in the inventory is bridge 0; further LBBs
    // are not the blade's.
    const uint32_t busA = buses[0];
    const uint32_t busB = buses[1];

    if (state == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Not publishing any QBRXs" << std::endl;
    } else if (state == 1) {
        hlprs_.addQBRXe2(0, static_cast<int32_t>(busB), "4.1", SW_56844, 1, kBridgeXnls, -1);
        hlprs_.addBridgePorts(SW_56844, {"4.2", "4.3"}, 0);
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Activate one QBRXe on bus " << busB << std::endl;
    } else {
        hlprs_.xnlExtra = kOverflowOffset;
        hlprs_.addQBRXe2(0, static_cast<int32_t>(busB), "4.1", SW_56844, 2, kBridgeXnls, -1);
        hlprs_.xnlCounter = kSecondBridgeFrom;
        hlprs_.addQBRXe2(1, static_cast<int32_t>(busA), "4.4", SW_56844, 2, kBridgeXnls, -1);
        hlprs_.addBridgePorts(SW_56844, {"4.2", "4.3"}, 0);
        hlprs_.addBridgePorts(SW_56844, {"4.5", "4.6"}, 1);
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "Activate first QBRX on bus " << busB << " second QBRX on bus " << busA << std::endl;
    }
}

}  // namespace Hal
