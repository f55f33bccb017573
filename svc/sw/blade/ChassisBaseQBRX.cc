// The bridge-FPGA steps of ChassisBaseSwSvc.
#include <iterator>
#include <map>
#include <ostream>
#include <utility>
#include <vector>

#include "core/LogDev.h"
#include "dev/pci/CpuDie.h"
#include "dev/pci/PciDev.h"
#include "dev/pci/ProcInfo.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/QBRXStateFile.h"
#include "svc/sw/blade/ChassisBaseSwSvc.h"

namespace Hal {

namespace {

char const kSite[] = "sw/ChassisBaseSwSvc";

// Bridge functions are found in the PCI inventory by this vendor id; kLbb and kXnl are the device
// ids that tell a bridge's LBB from its XNL engines.
const uint16_t kBridgeVendor = 0xB7B7;
const uint16_t kLbb = 1;
const uint16_t kXnl = 2;

}  // namespace

void ChassisBaseSwSvc::addQBRX(uint32_t index, uint32_t bus, std::string const& uplinkIf, SwitchName uplinkSw,
                               uint8_t bridges, bool overflow) {
    putQBRX(index, bus, uplinkIf, uplinkSw, bridges, overflow, false);
}

void ChassisBaseSwSvc::addQBRX_balanced(uint32_t index, uint32_t bus, std::string const& uplinkIf,
                                        SwitchName uplinkSw, uint8_t bridges, bool overflow) {
    putQBRX(index, bus, uplinkIf, uplinkSw, bridges, overflow, true);
}

void ChassisBaseSwSvc::putQBRX(uint32_t index, uint32_t bus, std::string const& uplinkIf, SwitchName uplinkSw,
                               uint8_t bridges, bool overflow, bool balanced) {
    if (bridges == 0) {
        // The CPUs are divided among the bridges: no bridge, no division.
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "QBRX bridge " << index << " refused: bridge count 0" << std::endl;
        return;
    }
    const int cpus = ProcInfo::getNumCpus();
    PciDev::Range const fns = pciDev_->lkupbyVendor(kBridgeVendor);
    // found counts only the XNL engines on this bus, not the LBB; the balanced split below works
    // on the same set.
    uint32_t found = 0;
    for (auto it = fns.first; it != fns.second; ++it) {
        if (it->bus == bus && it->devid == kXnl) {
            ++found;
        }
    }
    std::map<int, CpuDie> dieMap;
    const uint32_t dies = ProcInfo::getCpuDies(dieMap);
    // The share is the CPU count split evenly among the bridges, rounded down; a non-positive
    // count gives 0. With 12 CPUs and 2 bridges the limit is 6, and 8 XNLs on the bus log
    // "extra:2".
    const uint32_t limit = static_cast<uint32_t>(cpus > 0 ? cpus : 0) / bridges;
    {
        // A bridge with fewer engines than its share has none beyond it.
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Publishing QBRX interfaces on bus " << bus << " XNLs:" << limit
                                                  << " (extra:" << (found >= limit ? found - limit : 0u) << ")"
                                                  << std::endl;
    }

    Switch bridge;
    bridge.name = static_cast<SwitchName>(SW_QBRX + index);
    bridge.modid = static_cast<uint16_t>(index + 1);

    QBRXInserter::QBRXInfo info;
    info.index = index;
    info.bus = static_cast<int32_t>(bus);
    info.xnlLimit = limit;
    info.xnlFound = found;
    info.bridges = bridges;
    info.dies = dies;
    info.uplinkIf = uplinkIf;
    info.uplinkSw = uplinkSw;
    // ins adds each chosen function; the bridge switch itself reaches swmap_ only after every add,
    // at the end.
    QBRXInserter ins(bridge, info, swedges_, QBRXInserter::engineTemplate(), pci_, xnlCount_);
    QBRXInserter::CustomInfo ci;
    // hasOverflow marks the overflow field as set, so every function added carries the model's
    // overflow choice.
    ci.hasOverflow = 1;
    ci.overflow = overflow;

    // In PCI order, every bridge function on the bus, LBB and engines alike, goes to the inserter
    // with the same info.
    if (!balanced) {
        for (auto it = fns.first; it != fns.second; ++it) {
            if (it->bus == bus) {
                ins.add(*it, ci);
            }
        }
    } else {
        PciDevInfo const* lbb = nullptr;
        std::vector<PciDevInfo const*> xnls;
        for (auto it = fns.first; it != fns.second; ++it) {
            if (it->bus != bus) {
                continue;
            }
            if (it->devid == kLbb) {
                lbb = &*it;
            } else if (it->devid == kXnl) {
                xnls.push_back(&*it);
            }
        }
        // A bus without an LBB still gets its engines.
        if (lbb != nullptr) {
            ins.add(*lbb, ci);
        }
        // The engine at `place` on the bridge, which also gives its chip port.
        auto const addAt = [&](uint32_t place) {
            QBRXInserter::CustomInfo at = ci;
            at.hasXnlIndex = 1;
            at.xnlIndex = static_cast<uint8_t>(place);
            ins.add(*xnls[place], at);
        };
        // Half the share from each half; the second half then offers one
        // more, the odd engine of an odd share or an overflow engine. A half
        // with fewer engines gives what it has.
        const uint32_t firstHalf = found / 2;
        const uint32_t secondHalf = found - firstHalf;
        const uint32_t h = limit / 2;
        // With 8 engines and a share of 6: halves of 4 and 4, h is 3, so places 0 to 2 and 4 to 6,
        // then place 7 since 4 > 3, seven in all. With 5 engines and a share of 4: halves of 2 and
        // 3, so places 0 and 1, then 2 and 3, then 4.
        for (uint32_t j = 0; j < h && j < firstHalf; ++j) {
            addAt(j);
        }
        for (uint32_t j = 0; j < h && j < secondHalf; ++j) {
            addAt(firstHalf + j);
        }
        if (secondHalf > h) {
            addAt(firstHalf + h);
        }
    }
    // Stored last, replacing any switch of the same name from an earlier call.
    swmap_[bridge.name] = std::move(bridge);
}

void ChassisBaseSwSvc::activateQBRXs(QBRXActivation const& plan) {
    // The highest row index is passed as the cap, so the state selects a row of plan.states.
    const uint32_t state = QBRXStateFile::state(static_cast<uint32_t>(plan.states.size() - 1), 0);
    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, plan.site, __LINE__, true) << "Set QBRX activate state to " << state << std::endl;
    }
    PciDev::Range const lbbs = pciDev_->lkupbyVendorDevid(kBridgeVendor, kLbb);
    // LBBs on every bus are counted, not just this blade's two.
    const auto count = std::distance(lbbs.first, lbbs.second);
    if (count < 2) {
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, plan.site, __LINE__, true) << "Dataplane INOPERABLE - only " << count
                                                     << " QBRXs found on this platform (" << plan.model << ")."
                                                     << std::endl;
        return;
    }
    // The main board's bridge comes first in the inventory; further LBBs
    // are not the blade's.
    const uint32_t buses[2] = {lbbs.first->bus, std::next(lbbs.first)->bus};

    QBRXStateRow const& row = plan.states.begin()[state];
    for (QBRXPlacement const& p : row.bridges) {
        // Placements without an uplink are skipped here and on the report line alike.
        if (p.uplinkIf != nullptr) {
            putQBRX(p.index, buses[p.board], p.uplinkIf, plan.uplinkSw, p.bridges, plan.overflow, p.balanced);
        }
    }
    LogDev::Ostream os;
    // One line collects the text and bus of each published bridge, and is ended once after the
    // loop.
    LogOstream& line = os(LOG_LVL_NOTICE, plan.site, __LINE__, true);
    for (QBRXPlacement const& p : row.bridges) {
        if (p.uplinkIf != nullptr) {
            line << p.text << buses[p.board];
        }
    }
    line << std::endl;
}

}  // namespace Hal
