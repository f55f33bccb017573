#include "svc/sw/rseries/R651SwSvc.h"

#include "core/LogDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/SwModelRows.h"

namespace Hal {

namespace {

char const kSite[] = "sw/R651SwSvc";

const uint16_t kBridgeVendor = 0xB7B7;
const uint16_t kBridgeFpga = 3;  // the function that shows the FPGA
const uint16_t kLbb = 1;
const uint16_t kXnl = 2;
const uint32_t kLbbSlot = 1;
const uint32_t kFirstXnlSlot = 2;
const uint32_t kXnlSlots = 4;
const uint32_t kBridgeIndex = 0;
const uint16_t kBridgeModid = kBridgeIndex + 2;

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed, owner (1 management switch, 3
// switch, 5 host), role (1 port, 3 uplink), zivo, zivoAccel, comboPort,
// frontPanel, portFlag, mtu.
constexpr IfRow kMgmt[] = {
    {"0.0", "0.0", "nic0.0", 0, 1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, 5, 1, 0, 0, 0, 0, 0},
    {"4.0", "4.0", "nic4.0", 0, 1, 0, 0, 1, 2, 5, 1, 0, 0, 0, 0, 0},
};

// Every port leads to the bridge's first engine.
constexpr IfRow k5695[] = {
    {"1.1", "0.1", "5695", 0, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.2", "0.1", "5695", 1, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.3", "0.1", "5695", 2, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.4", "0.1", "5695", 3, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.5", "0.1", "5695", 8, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.6", "0.1", "5695", 9, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.7", "0.1", "5695", 10, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"1.8", "0.1", "5695", 11, 0, 0, 0, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1800},
    {"2.1", "0.1", "5695", 4, 0, 0, 1, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.2", "0.1", "5695", 5, 0, 0, 2, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.3", "0.1", "5695", 6, 0, 0, 3, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"2.4", "0.1", "5695", 7, 0, 0, 4, 0, 3, 3, 1, 0, 0, 0, 1, 1, 1800},
    {"4.1", "0.1", "5695", 12, 1, 0, 0, 1, 4, 3, 3, 0, 0, 0, 0, 0, 2048},
};

// Until the bridge's engines replace them (same keys).
constexpr EdgeRow kEdges[] = {
    // localIf, localSw, remoteIf, remoteSw, type
    {"4.1", SW_5695, "0.1", SW_PMX, SwSvc::EDGE_LINK},
    {"0.1", SW_PMX, "4.1", SW_ZIVO},
};

// Stored by both addMgmt and addPci, with the same values.
constexpr NicRow kNic00 =
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nic0.0", 1, 1, 0, 0x0200, 0x14e4, 0x169c, 3, 0, 1};

// The management and host NICs are recorded without location or ids.
constexpr NicRow kMgmtNics[] = {
    {"nicmgmt", 0, 0, 0, 0x0200, 0, 0, 0, 0, 1},
    {"nic4.0", 0, 0, 0, 0x0200, 0, 0, 0, 0, 1},
};

constexpr NicRow kChipNic = {"5695", 1, 2, 0, 0x0200, 0x14e4, 0x5695, 0x11, 0, 3};

}  // namespace

R651SwSvc::R651SwSvc(PciSource const& pci) : inventory(&takePci(pci)) {
    addMgmt();
    addEdges();
    add5695();
    addPci();
    addQBRX();
}

R651SwSvc::~R651SwSvc() = default;

void R651SwSvc::addMgmt() {
    putNic(nics, kNic00);
    putNics(nics, kMgmtNics);
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

void R651SwSvc::addEdges() {
    putEdges(edges, kEdges);
}

void R651SwSvc::add5695() {
    putSwitch(switches, {SW_5695, 0, 1, k5695});
}

void R651SwSvc::addPci() {
    putNic(nics, kNic00);
    putNic(nics, kChipNic);
}

void R651SwSvc::addQBRX() {
    int const pmxs = ProcInfo::getNumPmxs();

    // The vendor's functions come by device id, so the first of id 3 is the
    // first such in the inventory's own order.
    PciDev::Range const fns = inventory->lkupbyVendor(kBridgeVendor);
    PciDevInfo const* fpga = nullptr;
    for (auto it = fns.first; it != fns.second; ++it) {
        if (it->devid == kBridgeFpga) {
            fpga = &*it;
            break;
        }
    }
    if (fpga == nullptr) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "No QBRXE device found on this box." << std::endl;
        return;
    }

    std::map<int, CpuDie> dieMap;
    uint32_t const dies = ProcInfo::getCpuDies(dieMap);

    Switch bridge;
    bridge.name = static_cast<SwitchName>(SW_QBRX + kBridgeIndex);
    bridge.modid = kBridgeModid;

    QBRXInserter::QBRXInfo info;
    info.index = kBridgeIndex;
    info.bus = static_cast<int32_t>(fpga->bus);
    info.xnlLimit = kXnlSlots;
    // One engine per microkernel; a count below zero in the provisioning
    // file is garbage and gives none, not four.
    info.xnlFound = pmxs > 0 ? static_cast<uint32_t>(pmxs) : 0;
    info.bridges = 1;
    info.dies = dies;
    info.uplinkIf = "4.1";
    info.uplinkSw = SW_5695;
    QBRXInserter ins(bridge, info, edges, QBRXInserter::engineTemplate(), nics, xnlCount);

    PciDevInfo lbb = *fpga;
    lbb.slot = kLbbSlot;
    lbb.devid = kLbb;
    ins.takeIds(lbb);
    ins.addLBB(lbb, QBRXInserter::CustomInfo());

    // Functions past the engine count are dropped by the inserter.
    for (uint32_t slot = kFirstXnlSlot; slot < kFirstXnlSlot + kXnlSlots; ++slot) {
        PciDevInfo xnl = *fpga;
        xnl.slot = slot;
        xnl.devid = kXnl;
        ins.takeIds(xnl);
        ins.addXNL(xnl, QBRXInserter::CustomInfo());
    }

    switches[bridge.name] = bridge;
}

}  // namespace Hal
