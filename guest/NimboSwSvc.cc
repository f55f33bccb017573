/*
 * Builds a virtual guest's switch model from the PCI inventory and its configuration, filling the
 * maps of switches, NICs, edges and virtual trunks that the accessors hand out. The constructor
 * calls addMgmt, which adds the management switch and its NIC, then addQBRX, which adds the
 * bridge. addQBRX counts each engine kind, finds the VLBB function, reads the bridge and trunk
 * configuration and sets up one QBRXInserter. It then runs addXNLs once per present kind. Each
 * pass matches engines to configuration entries through a shared index and collects trunk members.
 * vlanInfos only forwards to the VLAN manager.
 */
#include "guest/NimboSwSvc.h"

#include <iterator>
#include <ostream>
#include <utility>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/CpuDie.h"
#include "dev/pci/ProcInfo.h"
#include "guest/MkNimboCfgMgr.h"
#include "svc/sw/MgmtNicRow.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/VTrunk.h"
#include "svc/sw/VTrunkMbr.h"

namespace Hal {

namespace {

char const kSite[] = "sw/NimboSwSvc";

const uint16_t kEthernet = 0x0200;
const uint16_t kMgmtVendor = 0x1022;
const uint16_t kBridgeVendor = 0xB7B7;
const uint16_t kVlbbDevid = 0xF111;
const uint32_t kBridgeIndex = 0;
// The guest's trunk: its first word and its mode.
const uint16_t kTrunkWord = 2;
const uint32_t kTrunkMode = 1;

constexpr IfRow kMgmt[] = {mgmtNicRow(3, 2)};

// The kinds of XNL engine the host may pass through, in the order they are
// published.
struct XnlKind {
    uint16_t devid;
    char const* name;
};
constexpr XnlKind kXnlKinds[] = {
    {0x0002, "QBRX"},
    {0x0005, "QBRXe"},
    {0x0007, "QBRXe2"},
};
constexpr std::size_t kKindCount = sizeof kXnlKinds / sizeof kXnlKinds[0];

// Interface name of a configured engine: ifnum 11 gives "0.11". The bridge's uplink and the trunk
// members use the same form.
std::string ifName(int ifnum) {
    return "0." + std::to_string(ifnum);
}

}  // namespace

NimboSwSvc::NimboSwSvc()
    : pci_(&PciDev::instance()), cfg_(&NimboHalCfg::instance()), vlanMgr_(&MkNimboCfgMgr::instance()) {
    addMgmt();
    addQBRX();
}

NimboSwSvc::~NimboSwSvc() = default;

void NimboSwSvc::vlanInfos(NimboVlanInfos& infos, bool refresh) {
    vlanMgr_->getHostVlanConfigs(infos, refresh);
}

void NimboSwSvc::addMgmt() {
    // The management switch is stored first and stays even when no NIC below matches.
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});

    PciDev::Range const found = pci_->lkup(kEthernet);
    for (auto it = found.first; it != found.second; ++it) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "Examining NIC on bus(" << it->bus << ")/slot(" << it->slot << ")" << std::endl;
        // Among kEthernet devices only the vendor is checked; the first match wins and ends the
        // scan.
        if (it->vendor != kMgmtVendor) {
            continue;
        }
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "add Mgmt Nic : " << *it << std::endl;
        putNic(nics, {"nicmgmt", it->bus, it->slot, 0, kEthernet, kMgmtVendor, it->devid, 0, 0, 1});
        return;
    }
}

void NimboSwSvc::addQBRX() {
    PciDev::Range kinds[kKindCount];
    std::size_t counts[kKindCount];
    XnlKind const* first = nullptr;
    std::size_t firstCount = 0;
    // Every kind is counted, but only the first kind in table order that has devices sets `first`,
    // and only its count feeds the log and the inserter's limits. Two QBRXe and three QBRXe2 give
    // firstCount 2.
    for (std::size_t k = 0; k < kKindCount; ++k) {
        kinds[k] = pci_->lkupbyVendorDevid(kBridgeVendor, kXnlKinds[k].devid);
        counts[k] = static_cast<std::size_t>(std::distance(kinds[k].first, kinds[k].second));
        if (first == nullptr && counts[k] > 0) {
            first = &kXnlKinds[k];
            firstCount = counts[k];
        }
    }
    PciDev::Range const vlbb = pci_->lkupbyVendorDevid(kBridgeVendor, kVlbbDevid);
    LogDev::Ostream os;
    // Both the VLBB function and at least one engine are needed; if either is missing, the bridge
    // switch is left out altogether.
    if (vlbb.first == vlbb.second || first == nullptr) {
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "No QBRX XNL devices found. Dataplane inoperable." << std::endl;
        return;
    }
    os(LOG_LVL_NOTICE, kSite, __LINE__, true)
        << "Publishing " << first->name << " interfaces  (xnls:" << firstCount << ")" << std::endl;

    NimboHalCfg::Qbrx qbrx;
    qbrx.modid = -1;
    NimboHalCfg::VTrunk trunk;
    try {
        cfg_->getQbrxInfo(qbrx, static_cast<int>(kBridgeIndex));
        cfg_->getVTrunkInfo(trunk);
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "Found qbrx config from hypervisor:  num xnls:" << qbrx.xnls.size()
            << " qbrx modid:" << qbrx.modid << std::endl;
    } catch (NimboHalCfgNoSuchKeyErr const& e) {
        os(LOG_LVL_NOTICE, kSite, __LINE__, true)
            << "No QBRX config found from hypervisor  (SKIPPING QBRX PUBLISHING) : " << e.what() << std::endl;
        return;
    }

    std::map<int, CpuDie> dieMap;
    QBRXInserter::QBRXInfo info;
    info.index = kBridgeIndex;
    // The bus of the first VLBB function found; addXNLs hands only engines on this bus to the
    // inserter.
    info.bus = static_cast<int32_t>(vlbb.first->bus);
    info.xnlLimit = static_cast<uint32_t>(firstCount);
    info.xnlFound = static_cast<uint32_t>(firstCount);
    info.bridges = 1;
    info.dies = ProcInfo::getCpuDies(dieMap);
    // Without any engine entry the bridge faces no port; every engine then
    // ends its pass as unconfigured.
    if (!qbrx.xnls.empty()) {
        info.uplinkIf = ifName(qbrx.xnls.front().ifnum);
    }
    info.uplinkSw = static_cast<SwitchName>(SW_QBRX + kBridgeIndex);

    Switch bridge;
    bridge.name = info.uplinkSw;
    // With bridge index 0 this is the configured module id, e.g. modid 4 gives 4.
    bridge.modid = static_cast<uint16_t>(kBridgeIndex + static_cast<uint32_t>(qbrx.modid));

    // The guest shows its engines: the template is the bridges' own, not
    // hidden.
    Intfc engine = QBRXInserter::engineTemplate();
    engine.hidden = 0;
    QBRXInserter ins(bridge, info, edges, engine, nics, xnlCounter_);

    uint16_t const basePU = cfg_->getBasePmxPU();
    // One index runs across all kinds, so configuration entries meet engines in kind order, then
    // in PCI order. The second kind starts where the first stopped.
    std::size_t entry = 0;
    for (std::size_t k = 0; k < kKindCount; ++k) {
        if (counts[k] > 0) {
            addXNLs(kinds[k], entry, qbrx, trunk, ins, basePU);
        }
    }
    // The bridge enters the map once, after all passes, even when no engine sat on its bus.
    switches[bridge.name] = std::move(bridge);
}

void NimboSwSvc::addXNLs(PciDev::Range devs, std::size_t& entry, NimboHalCfg::Qbrx const& qbrx,
                         NimboHalCfg::VTrunk const& trunk, QBRXInserter& ins, uint16_t basePU) {
    std::vector<VTrunkMbr> members;
    for (auto it = devs.first; it != devs.second; ++it) {
        LogDev::Ostream os;
        // Entries are used one per engine. Running out ends the pass at once, before this pass's
        // trunk is stored.
        if (entry >= qbrx.xnls.size()) {
            os(LOG_LVL_ERR, kSite, __LINE__, true) << "NIMBO config missing for XNL : " << *it << std::endl;
            return;
        }
        NimboHalCfg::Xnl const& x = qbrx.xnls[entry];
        // 64 bits, so that no configured number overflows the checks.
        long long const ifnum = x.ifnum;

        QBRXInserter::CustomInfo ci;
        ci.hasBase = 1;
        ci.base = static_cast<uint16_t>(x.ifnum);
        ci.hasDevindex = 1;
        // Position above the base PU: with basepu 10, ifnum 11 gives devindex 0 and ifnum 12 gives
        // 1. Only the low 8 bits are kept.
        ci.devindex = static_cast<uint8_t>(ifnum - basePU - 1);
        ci.hasXnlIndex = 1;
        ci.xnlIndex = static_cast<uint8_t>(x.q & 0xFF);
        ci.hasFlags = 1;
        ci.flags = 1;

        // These three checks only log; the engine is still added with the values above.
        if (basePU > ifnum) {
            os(LOG_LVL_WARNING, kSite, __LINE__, true)
                << "NIMBO config error: basepu " << basePU << " exceeds " << x.ifnum << std::endl;
        }
        if (ci.devindex == 0 && !x.master) {
            os(LOG_LVL_WARNING, kSite, __LINE__, true)
                << "NIMBO config error: pmx0 is not master" << std::endl;
        }
        // The master must sit right above the base PU: ifnum 11 with basepu 10 passes.
        if (x.master && ifnum - 1 != basePU) {
            os(LOG_LVL_WARNING, kSite, __LINE__, true)
                << "NIMBO config error: master interface is not lowest  ifnum:" << x.ifnum
                << " basepu:" << basePU << std::endl;
        }

        // A negative bus matches nothing. Engines on other buses get no NIC or edge, but they
        // still take an entry and a trunk member.
        if (ins.info.bus >= 0 && it->bus == static_cast<uint32_t>(ins.info.bus)) {
            ins.takeIds(*it);
            ins.addXNL(*it, ci);
        }
        VTrunkMbr m;
        m.name = ifName(x.ifnum);
        m.master = x.master ? 1 : 0;
        members.push_back(m);
        ++entry;
    }

    VTrunk t;
    t.members = std::move(members);
    t.id = kTrunkWord;
    t.name = trunk.name;
    t.vlan = static_cast<uint16_t>(trunk.id);
    t.mode = kTrunkMode;
    t.param2 = static_cast<uint16_t>(trunk.macsaPoolBase);
    t.param3 = static_cast<uint16_t>(trunk.macsaPoolSize);
    // A trunk of the first pass stays; later kinds add no members to it.
    vtrunks.emplace(trunk.name, std::move(t));
}

}  // namespace Hal
