/*
 * Builds the Caldrix base model into three maps shared by every step: the management switch and
 * its NIC records, then bridge FPGAs found in the PCI inventory by vendor and device id. Each
 * bridge becomes a switch whose interfaces, edges and NIC records a QBRXInserter adds, drawing XNL
 * numbers from the one xnlCounter, so the order of bridge calls sets that numbering. qbrxState
 * picks an activation state and activateQbrx runs the matching row's calls. Only the on-board
 * bridge's HiGig setup touches hardware, through its BAR0 registers and a southbridge GPIO.
 */
#include "svc/sw/caldrix/CaldrixSwSvc.h"

#include <algorithm>
#include <functional>
#include <list>
#include <mutex>
#include <sstream>

#include "base/HwBackend.h"
#include "core/LogDev.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/ProcInfo.h"
#include "dev/port/SbGpioDev.h"
#include "svc/sw/QBRXInserter.h"
#include "svc/sw/QBRXStateFile.h"

namespace Hal {

namespace {

char const kSite[] = "sw/CaldrixSwSvc";

const uint16_t kEthernet = 0x0200;
const uint16_t kMgmtVendor = 0x14E4;
const uint16_t kBridgeVendor = 0xB7B7;
// Device ids of the bridge vendor's functions: the LBB, the plain XNL, the enhanced XNL and the
// single function of an enhanced bridge.
const uint16_t kLbb = 1;
const uint16_t kXnl = 2;
const uint16_t kEnhancedXnl = 5;
const uint16_t kSingleFunction = 3;
// The single function stands for this many XNL engines.
const uint32_t kEnhancedXnls = 8;
// The bridge's module id is its index plus this.
const uint16_t kBridgeModidBase = 4;

// Columns: name, peer, device, chipPort, hidden, primary, portIndex,
// mediaType, speed, owner (1 management switch, 5 host), role (1 port),
// zivo, zivoAccel, comboPort, frontPanel, portFlag.
constexpr IfRow kMgmt[] = {
    {"0.0", "0.0", "nic0.0", 0, 1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0, 0},
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, 5, 1, 0, 0, 0, 0, 0},
    {"4.0", "4.0", "nic4.0", 0, 1, 0, 0, 1, 2, 5, 1, 0, 0, 0, 0, 0},
};

// The NICs behind "mgmt" and "4.0" have no PCI function of their own.
constexpr NicRow kHostNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 0, 0, kEthernet, 0, 0, 0, 0, 1},
    {"nic4.0", 0, 0, 0, kEthernet, 0, 0, 0, 0, 1},
};

// The on-board bridge's registers, from its BAR0.
const uint32_t kBarOffset = 0x10;
// The low four bits of a memory BAR are flags, not address, so they are masked off to get the
// base.
const uint32_t kBarFlags = 0xF;
const unsigned kStrapReg = 0x24;
const unsigned kHiGigEnableReg = 0x104;
const unsigned kHiGigClearReg = 0x1450;
// The window reaches the highest register: the window wraps its offsets, so
// one page would put 0x1450 onto 0x450.
const unsigned kWindowBytes = kHiGigClearReg + 4;
// Only when the strap register's two low bits read 2 is HiGig set up; the chip port's speed class
// is then 5, otherwise 4.
const uint32_t kStrapMask = 0x3;
const uint32_t kStrapHiGig = 2;
const uint8_t kHiGigGpio = 11;
const uint32_t kSpeedHiGig = 5;
const uint32_t kSpeedPlain = 4;

// A negative bus matches nothing, so -1 never matches a bus number through the unsigned cast.
bool onBus(PciDevInfo const& d, int bus) {
    return bus >= 0 && d.bus == static_cast<uint32_t>(bus);
}

// The PMXs are divided among the bridges: no bridge, no division.
bool refused(uint32_t index, uint8_t bridges) {
    // Checked before publishCount, which divides by the bridge count and so must never see 0.
    if (bridges != 0) {
        return false;
    }
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSite, __LINE__, true)
        << "QBRX bridge " << index << " refused: bridge count 0" << std::endl;
    return true;
}

QBRXInserter::QBRXInfo bridgeInfo(uint32_t index, int bus, uint32_t publish, uint32_t present,
                                  uint8_t bridges, std::string const& port, SwitchName portSw) {
    std::map<int, CpuDie> dies;
    QBRXInserter::QBRXInfo info;
    info.index = index;
    info.bus = bus;
    info.xnlLimit = publish;
    info.xnlFound = present;
    info.bridges = bridges;
    info.dies = ProcInfo::getCpuDies(dies);
    info.uplinkIf = port;
    info.uplinkSw = portSw;
    return info;
}

// Switch name and module id both follow the index: bridge 1 is SW_QBRX + 1 with module id 5.
Switch bridgeSwitch(uint32_t index) {
    Switch bridge;
    bridge.name = static_cast<SwitchName>(SW_QBRX + index);
    bridge.modid = static_cast<uint16_t>(index + kBridgeModidBase);
    return bridge;
}

}  // namespace

CaldrixSwSvc::CaldrixSwSvc(PciSource const& pci) : inventory(&takePci(pci)) {}

CaldrixSwSvc::~CaldrixSwSvc() = default;

void CaldrixSwSvc::addMgmt(uint16_t devid, PciLoc const& loc, uint16_t rev) {
    putNic(nics, {"nic0.0", loc.bus, loc.device, loc.function, kEthernet, kMgmtVendor, devid, rev, 0, 1});
    putNics(nics, kHostNics);
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
}

uint32_t CaldrixSwSvc::publishCount(uint8_t pmxs, uint8_t bridges) {
    // A count the file gives below 0 is no count.
    const uint32_t total = pmxs != 0 ? pmxs : static_cast<uint32_t>(std::max(0, ProcInfo::getNumPmxs()));
    // Integer division drops the remainder: 7 PMXs over 2 bridges publish 3 XNLs each; a negative
    // count from ProcInfo becomes 0 and publishes none.
    return total / bridges;
}

void CaldrixSwSvc::addQBRX(uint32_t index, int bus, std::string const& port, SwitchName portSw,
                           uint8_t bridges, uint16_t xnlDevid, uint8_t pmxs) {
    if (refused(index, bridges)) {
        return;
    }
    const uint32_t publish = publishCount(pmxs, bridges);
    // With no bus given, the first matching function fixes the bus that is logged and handed on,
    // yet matches on every bus are counted.
    const PciDev::Range range = inventory->lkupbyVendor(kBridgeVendor);
    const bool anyBus = bus < 0;
    uint32_t present = 0;
    for (auto it = range.first; it != range.second; ++it) {
        if (it->devid != xnlDevid) {
            continue;
        }
        if (anyBus) {
            if (present == 0) {
                bus = static_cast<int>(it->bus);
            }
            ++present;
        } else if (onBus(*it, bus)) {
            ++present;
        }
    }
    // Nothing is added when no function matches: no switch, edges or NICs.
    if (present == 0) {
        LogDev::Ostream os;
        if (anyBus) {
            os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "No QBRX XNL device found on this box " << std::endl;
        } else {
            os(LOG_LVL_NOTICE, kSite, __LINE__, true)
                << "No QBRX XNL device found on bus " << bus << std::endl;
        }
        return;
    }
    {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Found " << present << " QBRX xnls on bus: " << bus
                                                  << " Publishing xnls:" << publish << std::endl;
    }

    Switch bridge = bridgeSwitch(index);
    QBRXInserter ins(bridge, bridgeInfo(index, bus, publish, present, bridges, port, portSw), edges,
                     QBRXInserter::engineTemplate(), nics, xnlCounter);
    // The inserter is handed every function of the bridge vendor, not only those counted above.
    std::for_each(range.first, range.second, std::ref(ins));
    // Stored after insertion, replacing any earlier switch of that name.
    switches[bridge.name] = bridge;
}

void CaldrixSwSvc::addQBRXe(uint32_t index, int bus, std::string const& port, SwitchName portSw,
                            uint8_t bridges, uint8_t pmxs) {
    if (refused(index, bridges)) {
        return;
    }
    const uint32_t publish = publishCount(pmxs, bridges);
    const PciDev::Range range = inventory->lkupbyVendor(kBridgeVendor);
    // The first single function found, on `bus` or, when it is negative, anywhere.
    const auto single = std::find_if(range.first, range.second, [bus](PciDevInfo const& d) {
        return d.devid == kSingleFunction && (bus < 0 || onBus(d, bus));
    });
    if (single == range.second) {
        {
            LogDev::Ostream os;
            if (bus < 0) {
                os(LOG_LVL_DEBUG, kSite, __LINE__, true)
                    << "No QBRXE 1.1 device found on this box." << std::endl;
            } else {
                os(LOG_LVL_DEBUG, kSite, __LINE__, true)
                    << "No QBRXE 1.1 device found on bus " << bus << std::endl;
            }
        }
        // The refusal check runs again there; it passes, since it already passed here.
        addQBRX(index, bus, port, portSw, bridges, kEnhancedXnl, pmxs);
        return;
    }
    // From here the bus is the one the single function sits on, even when the caller gave another.
    bus = static_cast<int>(single->bus);
    {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Found mezzanine single PCI QBRXE device on bus: " << bus
                                                  << " Publishing xnls:" << publish << std::endl;
    }

    Switch bridge = bridgeSwitch(index);
    // The present count is always eight, whatever the box has.
    QBRXInserter ins(bridge, bridgeInfo(index, bus, publish, kEnhancedXnls, bridges, port, portSw), edges,
                     QBRXInserter::engineTemplate(), nics, xnlCounter);

    // The one function stands for the LBB at device 1 and the XNLs from
    // device 2 on; their records carry those made-up devices and ids.
    PciDevInfo fn = *single;
    fn.slot = 1;
    fn.devid = kLbb;
    ins.takeIds(fn);
    ins.addLBB(fn, QBRXInserter::CustomInfo());
    // XNLs take slots 2 to publish + 1, capped at eight: publish 4 gives slots 2 to 5, publish 12
    // gives slots 2 to 9, publish 0 gives only the LBB.
    for (uint32_t k = 2; k <= publish + 1 && k - 2 < kEnhancedXnls; ++k) {
        fn.slot = k;
        fn.devid = kXnl;
        ins.takeIds(fn);
        ins.addXNL(fn, QBRXInserter::CustomInfo());
    }
    switches[bridge.name] = bridge;
}

void CaldrixSwSvc::getOnBoardQBRX(PciDevNode** node) const {
    *node = nullptr;
    std::list<PciDevNode*> found;
    inventory->addByVendorDevid(found, kBridgeVendor, kLbb);
    for (PciDevNode* n : found) {
        // Behind a PCI-to-PCI bridge the parent is that bridge's function.
        if (n->parent != nullptr && n->parent->kind == PciDevNode::BUS) {
            *node = n;
            return;
        }
    }
}

void CaldrixSwSvc::setHT1100GPIO(uint8_t output, uint8_t value) {
    Hw::Backend& hw = Hw::backend();
    SbGpioDev gpio(hw);
    // Held across both privilege changes, so that lowering it never takes it
    // from under another change.
    std::lock_guard<DevMutex> lock(SbGpioDev::lock_);
    // Port I/O needs privilege level 3; if raising it fails, no GPIO is written.
    if (hw.iopl(3) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "iopl(3) failed at setHT1100GPIO." << std::endl;
        return;
    }
    // A nonzero return is the errno of the failed access; any nonzero `value` drives the output
    // high.
    if (int err = gpio.setPmGpio(output, value != 0)) {
        LogDev::Ostream os;
        os(LOG_LVL_WARNING, kSite, __LINE__, true)
            << "HT1100 GPIO " << unsigned(output) << " not set: port access failed (errno " << err << ")"
            << std::endl;
    }
    // Lowered again even after a failed write, so the process never keeps port privilege.
    if (hw.iopl(0) != 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "iopl(0) failed at setHT1100GPIO." << std::endl;
    }
}

uint32_t CaldrixSwSvc::setOnBoardQBRXHiGigSpeed() {
    PciDevNode* node = nullptr;
    getOnBoardQBRX(&node);
    if (node == nullptr) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSite, __LINE__, true) << "Could not find on-board QBRX" << std::endl;
        return kSpeedPlain;
    }
    PciDevInfo const& lbb = node->info;
    // BAR0 is read from configuration offset 0x10 of the LBB function.
    const uint32_t bar0 = PciDev::read32(static_cast<uint8_t>(lbb.bus), static_cast<uint8_t>(lbb.slot),
                                         static_cast<uint8_t>(lbb.func), kBarOffset) &
                          ~kBarFlags;
    // Opened only now: a box without the bridge needs no physical memory.
    Mmio mmio;
    // BAR0 need not start a page; the window starts at the page that holds
    // it, so the registers lie BAR0's offset further in.
    const unsigned at = Mmio::pageOffset(bar0);
    // With 4096-byte pages, a BAR0 of 0xFEB01800 gives `at` 0x800 and a window of 0x800 + 0x1454
    // bytes from the page start.
    mmio.initMap(bar0, at + kWindowBytes);
    if ((mmio.readw(at + kStrapReg) & kStrapMask) != kStrapHiGig) {
        // Without the HiGig strap the GPIO is driven low, so a box never keeps HiGig signalling
        // from an earlier setting.
        setHT1100GPIO(kHiGigGpio, 0);
        return kSpeedPlain;
    }
    unsigned v = 0;
    // The clear register is zeroed, then enable is raised, the GPIO goes high while enable is 1,
    // and enable drops back to 0; the writes follow this order.
    mmio.writew(at + kHiGigClearReg, v);
    v = 1;
    mmio.writew(at + kHiGigEnableReg, v);
    setHT1100GPIO(kHiGigGpio, 1);
    v = 0;
    mmio.writew(at + kHiGigEnableReg, v);
    return kSpeedHiGig;
}

uint32_t CaldrixSwSvc::qbrxState(uint32_t highest, char const* site) {
    const uint32_t state = QBRXStateFile::state(highest, 1);
    LogDev::Ostream os;
    os(LOG_LVL_INFO, site, __LINE__, true) << "Set QBRX activate state to " << state << std::endl;
    return state;
}

void CaldrixSwSvc::activateQbrx(Rows<QbrxState> states, uint32_t state, SwitchName chip,
                                std::vector<uint32_t> const& buses, char const* site) {
    // Every row whose state matches runs, so two rows with one state both run; calls run in row
    // order, which fixes bridge and XNL numbering.
    for (QbrxState const& row : states) {
        if (row.state != state) {
            continue;
        }
        std::ostringstream notice;
        notice << row.notice;
        for (QbrxCall const& c : row.calls) {
            // A call's bus indexes the buses found; at() throws std::out_of_range when fewer were
            // found. K916 passes no buses, and its calls all search (-1), so it never indexes.
            const int bus = c.bus < 0 ? -1 : static_cast<int>(buses.at(static_cast<size_t>(c.bus)));
            if (c.enhanced) {
                addQBRXe(c.index, bus, c.port, chip, c.bridges, c.pmxs);
            } else {
                addQBRX(c.index, bus, c.port, chip, c.bridges, kXnl, c.pmxs);
            }
            notice << c.label;
            // A call that searched adds only its label; the notice is logged even when its calls
            // added nothing.
            if (c.bus >= 0) {
                notice << bus;
            }
        }
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, site, __LINE__, true) << notice.str() << std::endl;
    }
}

std::vector<uint32_t> CaldrixSwSvc::bridgeBuses(uint16_t devid) const {
    std::vector<uint32_t> buses;
    const PciDev::Range found = inventory->lkupbyVendorDevid(kBridgeVendor, devid);
    for (auto it = found.first; it != found.second; ++it) {
        // One entry per function, so a bus with two functions of `devid` appears twice.
        buses.push_back(it->bus);
    }
    return buses;
}

}  // namespace Hal
