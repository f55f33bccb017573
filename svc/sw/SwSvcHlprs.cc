/*
 * Helpers a model's constructor uses to add bridge switches, bundles and the default trunk to the
 * maps it points them at. addQBRXe2 scans the PCI inventory for the bridge vendor's XNL functions,
 * settles the bus and sizes the ordinary engines from the CPU count. It then builds the bridge
 * switch and a QBRXInserter, adds the LBB and the XNLs in two halves, and stores the switch last.
 * xnlCounter carries across calls, so bridges are numbered in call order. addVTrunk reads the
 * switches and NICs already stored, so it has to run after the bridges.
 */
#include "svc/sw/SwSvcHlprs.h"

#include <sstream>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/PciDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

char const kSite[] = "sw/SwSvcHlprs";

const uint16_t kBridgeVendor = 0xB7B7;
const uint16_t kLbb = 6;
const uint16_t kXnl = 7;

}  // namespace

// Keyed like the LBB's NIC record; a bridge already recorded is kept as it was. xnlCount is the
// ordinary limit plus one. Without an LBB, devid and bar0 come from an empty PciDevInfo.
void SwSvcHlprs::addQBRXInfo(Switch const& bridge, QBRXInserter::QBRXInfo const& info, PciDevInfo const& lbb) {
    const std::string name = "qbrx_lbb" + std::to_string(info.index);
    if (qbrxs->count(name) != 0) {
        return;
    }
    QBRX rec;
    rec.name = name;
    rec.bus = static_cast<uint16_t>(info.bus);
    rec.modid = bridge.modid;
    rec.xnlCount = static_cast<uint16_t>(info.xnlLimit + 1);
    rec.devid = lbb.devid;
    rec.bar0 = lbb.baseAddr[0];
    (*qbrxs)[name] = rec;
}

void SwSvcHlprs::addQBRXe2(uint32_t index, int32_t bus, std::string const& uplinkIf, SwitchName uplinkSw,
                           uint8_t bridges, uint8_t extraXnls, int32_t cpus) {
    if (bridges == 0) {
        // The CPUs are divided among the bridges: no bridge, no division.
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "QBRX bridge " << index << " refused: bridge count 0" << std::endl;
        return;
    }
    // A count of 0 or less means the processor info supplies the CPU count.
    if (cpus <= 0) {
        cpus = ProcInfo::getNumCpus();
    }

    PciDev const& inventory = takePci(pci);
    PciDev::Range range = inventory.lkupbyVendor(kBridgeVendor);
    // With a negative bus, the first XNL in the range sets the bus and every XNL in the range is
    // counted. With a given bus, only the XNLs on it count.
    const bool anyBus = bus < 0;
    uint32_t found = 0;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->devid != kXnl) {
            continue;
        }
        if (anyBus && found == 0) {
            bus = static_cast<int32_t>(it->bus);
        }
        if (anyBus || it->bus == static_cast<uint32_t>(bus)) {
            ++found;
        }
    }
    if (found == 0) {
        LogDev::Ostream os;
        if (anyBus) {
            os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "No QBRXE2 XNL device found on this box " << std::endl;
        } else {
            os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "No QBRXE2 XNL device found on bus " << bus << std::endl;
        }
        return;
    }

    std::map<int, CpuDie> dieMap;
    const uint32_t dies = ProcInfo::getCpuDies(dieMap);
    // The CPUs are split evenly among the bridges: 16 CPUs on 2 bridges give 8 ordinary engines
    // each.
    const uint32_t limit = static_cast<uint32_t>(cpus) / bridges;
    {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Publishing QBRX interfaces on bus " << bus << " XNLs:" << limit
                                                  << " (extra:" << static_cast<uint32_t>(found - limit) << ")"
                                                  << std::endl;
    }

    Switch bridge;
    // Bridge 0 is SW_QBRX with modid 1, and each later index adds one to both.
    bridge.name = static_cast<SwitchName>(SW_QBRX + index);
    bridge.fabric = 0;
    bridge.modid = static_cast<uint16_t>(index + 1);

    QBRXInserter::QBRXInfo info;
    info.index = index;
    info.bus = bus;
    info.xnlLimit = limit;
    info.xnlFound = found;
    info.bridges = bridges;
    info.dies = dies;
    info.uplinkIf = uplinkIf;
    info.uplinkSw = uplinkSw;
    // The inserter keeps pointers to bridge and xnlCounter, and its engine interfaces go into
    // bridge's own map. That is why bridge is copied into the switch map only at the end.
    QBRXInserter ins(bridge, info, *edges, QBRXInserter::engineTemplate(), *nics, xnlCounter);

    PciDevInfo const* lbb = nullptr;
    // In inventory order, XNLs fill group A until it holds found / 2, then go to B; with found 5,
    // A gets the first 2.
    std::vector<PciDevInfo const*> groupA, groupB;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->bus != static_cast<uint32_t>(bus)) {
            continue;
        }
        if (it->devid == kLbb) {
            lbb = &*it;
        } else if (it->devid == kXnl) {
            (groupA.size() < found / 2 ? groupA : groupB).push_back(&*it);
        }
    }

    if (lbb != nullptr) {
        // The LBB's devindex is the counter before this bridge's engines, replacing addLBB's
        // default of the bridge index.
        ins.takeIds(*lbb);
        QBRXInserter::CustomInfo ci;
        ci.hasDevindex = 1;
        ci.devindex = static_cast<uint8_t>(xnlCounter);
        ins.addLBB(*lbb, ci);
    }
    // Called even without an LBB, so every bridge that reaches this point gets a QBRX record.
    addQBRXInfo(bridge, info, lbb != nullptr ? *lbb : PciDevInfo());

    // Each group gives half of the ordinary engines, then half of the
    // overflow ones, each engine indexed by its place on the bridge. A group
    // holds fewer functions than asked for when the bus shows fewer engines
    // than the CPUs call for; those engines are missing, not read past.
    uint32_t wanted = 0;
    uint32_t added = 0;
    // Adds up to count engines from index `from` of a group, each with engine index first + i, so
    // B's engines follow A's from found / 2. Every call allows overflow and passes xnlExtra as the
    // offset.
    auto take = [&](std::vector<PciDevInfo const*> const& group, uint32_t from, uint32_t count, uint32_t first) {
        wanted += count;
        for (uint32_t i = from; i < from + count && i < group.size(); ++i) {
            QBRXInserter::CustomInfo ci;
            ci.hasExtra = 1;
            ci.extra = static_cast<uint8_t>(xnlExtra);
            ci.hasXnlIndex = 1;
            ci.xnlIndex = static_cast<uint8_t>(first + i);
            ci.hasOverflow = 1;
            ci.overflow = true;
            ins.takeIds(*group[i]);
            ins.addXNL(*group[i], ci);
            ++added;
        }
    };
    // With limit 8, extraXnls 3 and found 10, A gives indexes 0-3 and B gives 5-8. Then extraHalf
    // 1 adds A's index 4 and B's index 9, which addXNL takes as overflow engines.
    const uint32_t half = limit / 2;
    const uint32_t extraHalf = extraXnls / 2u;
    take(groupA, 0, half, 0);
    take(groupB, 0, half, found / 2);
    if (extraHalf > 0) {
        take(groupA, half, extraHalf, 0);
        take(groupB, half, extraHalf, found / 2);
    }
    // wanted counts the engines asked for; added counts only those a group actually held.
    if (added < wanted) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true) << "QBRX on bus " << bus << ": " << wanted - added << " of "
                                                   << wanted << " XNL engines missing" << std::endl;
    }

    (*switches)[bridge.name] = bridge;
}

std::vector<uint32_t> SwSvcHlprs::enhancedBridgeBuses() const {
    std::vector<uint32_t> buses;
    // One entry per LBB function of the bridge vendor, in inventory order.
    PciDev::Range const lbbs = takePci(pci).lkupbyVendorDevid(kBridgeVendor, kLbb);
    for (auto it = lbbs.first; it != lbbs.second; ++it) {
        buses.push_back(it->bus);
    }
    return buses;
}

void SwSvcHlprs::addBridgePorts(SwitchName chip, std::initializer_list<char const*> ports, uint32_t index) {
    EdgeInserter ins(*edges);
    for (char const* port : ports) {
        // Each listed chip port gets an edge keyed by itself, pointing at engine "0.1" of the
        // indexed bridge.
        ins(port, chip, "0.1", static_cast<SwitchName>(SW_QBRX + index), SwSvc::EDGE_QBRX, 0, 0, 0);
    }
}

void SwSvcHlprs::addIfBundle(std::map<std::string, IfBundle>& bundles, std::string const& name,
                             std::string const& members, bool joined, IfBundle::Type type) {
    // An existing bundle is kept. Members are split on white space, so an empty string gives a
    // bundle with no members.
    if (bundles.count(name) != 0) {
        return;
    }
    IfBundle b;
    b.joined = joined;
    b.type = type;
    std::istringstream in(members);
    std::string m;
    while (in >> m) {
        b.members.push_back(m);
    }
    bundles[name] = b;
}

void SwSvcHlprs::addIfBundles(std::map<std::string, IfBundle>& bundles, Rows<IfBundleRow> rows,
                              IfBundle::Type type) {
    // Every row's bundle gets the same type.
    for (IfBundleRow const& b : rows) {
        addIfBundle(bundles, b.name, b.members, b.joined, type);
    }
}

void SwSvcHlprs::addVTrunk(std::map<std::string, VTrunk>& trunks, int id, int param2, int param3) {
    VTrunk t;
    t.id = static_cast<uint16_t>(id);
    t.name = "default";
    t.vlan = 0xFFFF;
    t.mode = 0;
    t.param2 = static_cast<uint16_t>(param2);
    t.param3 = static_cast<uint16_t>(param3);
    for (auto const& s : *switches) {
        for (auto const& i : s.second.intfcs) {
            // Members are the PMX-owned interfaces on every switch, in switch order then name
            // order, except those whose "nic" record has flags 2, the kind addXNL gives overflow
            // engines.
            if (i.second.owner != Intfc::OWNER_PMX) {
                continue;
            }
            auto nic = nics->find("nic" + i.first);
            if (nic != nics->end() && nic->second.flags == 2) {
                continue;
            }
            VTrunkMbr m;
            m.name = i.first;
            // "0.1" is the master and is flagged; "0.2" is flagged only when id is above 15.
            m.master = i.first == "0.1" ? 1 : 0;
            m.flag = (i.first == "0.1" || (id > 15 && i.first == "0.2")) ? 1 : 0;
            t.members.push_back(m);
        }
    }
    // emplace keeps any trunk already named "default".
    trunks.emplace(t.name, t);
}

}  // namespace Hal
