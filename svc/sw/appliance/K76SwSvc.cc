#include "svc/sw/appliance/K76SwSvc.h"

#include "core/LogDev.h"
#include "svc/pci/PciNicXlate.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

char const kSite[] = "sw/K76SwSvc";

const uint16_t kEthernet = 0x0200;
// Highest port number findAvailIfc tries on a unit.
const uint32_t kMaxPort = 32;

// Columns of the interface tables: name, peer, device, chipPort, hidden,
// primary, portIndex, mediaType, speed (2: 100 Mb/s), owner (1 management
// switch, 2 PMX), role (1 port), zivo, zivoAccel, comboPort, frontPanel,
// portFlag.
constexpr IfRow kMgmt[] = {
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 3, 2, 1, 1, 0, 0, 0, 0, 0},
};
constexpr IfRow kPmx[] = {
    {"1.1", "1.1", "nic1.1", 0, 0, 0, 0, 3, 2, 2, 1, 0, 0, 0, 0, 0},
};

// The on-board pair, at bus 0, devices 4 and 5.
constexpr NicRow kMgmtNic = {"nicmgmt", 0, 4, 0, kEthernet, 0x8086, 0x1229, 0x8, 0, 1};
constexpr NicRow kPmxNic = {"nic1.1", 0, 5, 0, kEthernet, 0x8086, 0x1229, 0x8, 0, 2};

// The card slot each PCI position holds.
struct SlotUnit {
    uint32_t position;
    uint32_t unit;
};
// Position 5 holds unit 2, position 4 unit 3 and position 2 unit 4. Any other position gives no
// unit, and that NIC is skipped.
constexpr SlotUnit kSlotUnits[] = {{5, 2}, {4, 3}, {2, 4}};

// These are kMgmtNic and kPmxNic, already added from fixed rows, so the card scan leaves them out.
bool onBoard(PciDevInfo const& d) {
    return d.bus == 0 && (d.slot == 4 || d.slot == 5);
}

}  // namespace

// The inventory is set before the add steps because addPmx scans it through addNics.
K76SwSvc::K76SwSvc(PciSource const& pci) : inventory(&takePci(pci)) {
    addMgmt();
    addPmx();
}

K76SwSvc::~K76SwSvc() = default;

void K76SwSvc::addMgmt() {
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});
    putNic(nics, kMgmtNic);
}

void K76SwSvc::addPmx() {
    Switch pmx;
    pmx.name = SW_PMX;
    putIntfcs(pmx.intfcs, kPmx);
    putNic(nics, kPmxNic);
    addNics(pmx);
    // The PMX switch is built locally and stored whole. While addNics runs, findAvailIfc checks
    // the local switch, which already holds "1.1".
    switches[SW_PMX] = pmx;
}

void K76SwSvc::addPci() {}

void K76SwSvc::addNics(Switch& sw) {
    Intfc tmpl;
    tmpl.mediaType = 8;
    tmpl.speed = 3;
    tmpl.owner = Intfc::OWNER_PMX;
    tmpl.role = Intfc::ROLE_PORT;
    IfInserter ins(sw.intfcs, tmpl);

    PciDev::Range range = inventory->lkup(kEthernet);
    PciDev const* list = inventory;
    PciNicXlate xlate([list]() -> PciDev const& { return *list; });
    {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "addNics()" << std::endl;
    }
    for (auto it = range.first; it != range.second; ++it) {
        PciDevInfo const& d = *it;
        {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "xlating: " << d << std::endl;
        }
        {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true)
                << "Examining NIC on bus(" << d.bus << ")/slot(" << d.slot << ")" << std::endl;
        }
        if (d.devclass != kEthernet || onBoard(d)) {
            continue;
        }
        uint32_t position = d.slot;
        // A function on the I/O bus itself uses its slot as its position. One behind a bridge is
        // mapped by xlateSlot, and a bus that cannot be mapped is logged and skipped.
        if (d.bus != xlate.ioBus()) {
            try {
                position = xlate.xlateSlot(d.bus);
            } catch (const BusNotFnd&) {
                LogDev::Ostream os;
                os(LOG_LVL_WARNING, kSite, __LINE__, true)
                    << "Failed to translate PCI bridged device: " << d << std::endl;
                continue;
            }
        }
        uint32_t unit = 0;
        // The last matching row wins, but each position appears only once in the table.
        for (SlotUnit const& s : kSlotUnits) {
            if (s.position == position) {
                unit = s.unit;
            }
        }
        if (unit == 0) {
            LogDev::Ostream os;
            os(LOG_LVL_WARNING, kSite, __LINE__, true) << "Failed to translate PCI device: " << d << std::endl;
            continue;
        }
        // Example: position 4 gives unit 3, and port 2 gives "3.2" when that name is free. The
        // interface gets peer "3.2" and device "nic3.2", and the record "nic3.2" copies the PCI
        // info with its owner set to PMX.
        const uint32_t port = xlate.xlateNic(d, PciNicXlate::ORIENTATION_REVERSE);
        const std::string name = findAvailIfc(sw, unit, port);
        if (name.empty()) {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true) << "skipping unknown NIC:  " << d << std::endl;
            continue;
        }
        const std::string nicName = "nic" + name;
        ins.tmpl.device = nicName;
        ins(name, name);
        PciDevInfo& rec = nics[nicName];
        rec = d;
        rec.owner = Intfc::OWNER_PMX;
    }
}

std::string K76SwSvc::findAvailIfc(const Switch& sw, uint32_t unit, uint32_t port) {
    auto trial = [unit](uint32_t p) { return std::to_string(unit) + "." + std::to_string(p); };
    // Port 0 skips the direct try and goes straight to the scan. Example: port 1 on unit 2 with
    // "2.1" taken returns the first free name from "2.1" to "2.32", such as "2.2".
    if (port != 0 && sw.intfcs.count(trial(port)) == 0) {
        LogDev::Ostream os;
        os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "found [" << trial(port) << "]" << std::endl;
        return trial(port);
    }
    for (uint32_t p = 1; p <= kMaxPort; ++p) {
        if (sw.intfcs.count(trial(p)) == 0) {
            LogDev::Ostream os;
            os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "Found [" << trial(p) << "]" << std::endl;
            return trial(p);
        }
    }
    LogDev::Ostream os;
    os(LOG_LVL_DEBUG, kSite, __LINE__, true) << "interface not found " << std::endl;
    return std::string();
}

}  // namespace Hal
