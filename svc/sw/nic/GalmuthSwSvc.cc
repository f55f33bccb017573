/*
 * Builds the switch model of a board with no switch chip from the host's PCI scan: one SW_42
 * switch holding an interface for each physical function of the two kIntel device ids and for each
 * virtual function those functions expose, plus a management switch. The constructor runs
 * populatePf for the gigabit id under unit "1." and then for the 10-gigabit id under "2.". Each
 * physical function found calls populateVf, which reads its SR-IOV capability to place its virtual
 * functions. pf_count_ is reset between the two passes and vf_count_ is not, so "0.N" names run on
 * across both units. The switches, nics and edges maps filled here are what swmap, swedges and pci
 * return.
 */
#include "svc/sw/nic/GalmuthSwSvc.h"

#include <ios>
#include <string>
#include <utility>

#include "core/LogDev.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/nic/SrIovHelper.h"

namespace Hal {

namespace {

char const kSite[] = "sw/GalmuthSwSvc";

const uint16_t kEthernet = 0x0200;
const uint16_t kIntel = 0x8086;
// The two physical-function device ids the constructor looks up, each pass under its own unit
// prefix.
const uint16_t kGigabitPf = 0x1521;
const uint16_t kTenGigabitPf = 0x10FB;

// The publication reads kind 3 as a virtual function's link to its
// physical function.
const SwSvc::SwType kVfToPf = SwSvc::EDGE_SHADOW_UPLINK;

// The management CPU's NIC, by vendor and device; the first found serves.
struct MgmtCpuNic {
    uint16_t vendor;
    uint16_t devid;
};
// populateMgmt scans every Ethernet-class function and stops at the first that matches any entry,
// so scan order, not table order, decides between the two.
constexpr MgmtCpuNic kMgmtCpuNics[] = {{kIntel, 0x0438}, {0x14E4, 0x16B0}};

// clang-format off
constexpr IfRow kMgmtIfs[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"7.0", "7.0", "nicmgmt_cpu", 0, 1, 0, 0, 2, 3, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"mgmt", "mgmt", "nicmgmt", 0, 0, 0, 0, 2, 3, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"8.0", "8.0", "nicmgmt_int", 0, 1, 0, 0, 2, 3, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
    {"8.1", "8.1", "nicmgmt_lop", 0, 1, 0, 0, 2, 3, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
};

// The management port and the two internal links have no PCI function of
// their own to point at.
constexpr NicRow kMgmtNics[] = {
    // name, bus, slot, func, devclass, vendor, devid, rev, devindex, owner
    {"nicmgmt", 0, 0, 0, kEthernet, 0, 0, 0, 0, 1},
    {"nicmgmt_int", 0, 0, 0, kEthernet, 0, 0, 0, 0, 1},
    {"nicmgmt_lop", 0, 0, 0, kEthernet, 0, 0, 0, 0, 1},
};
// clang-format on

PciLoc locationOf(PciDevInfo const& dev) {
    // Copies the scan record's bus, slot and function into the PciLoc that the inserters and
    // SrIovHelper take.
    PciLoc loc;
    loc.bus = dev.bus;
    loc.device = dev.slot;
    loc.function = dev.func;
    return loc;
}

}  // namespace

// An empty LopSource falls back to lopCmdDevInstance().
GalmuthSwSvc::GalmuthSwSvc(PciSource const& pci, LopSource const& lop)
    : pci_(&takePci(pci)), lop_(lop ? &lop() : &lopCmdDevInstance()) {
    Switch sw;
    sw.name = SW_42;
    sw.fabric = 1;
    sw.modid = 0;

    // Template for the gigabit physical ports; the second pass changes it in place before reuse.
    Intfc pfTmpl;
    pfTmpl.owner = Intfc::OWNER_OTHER;
    pfTmpl.role = Intfc::ROLE_PORT;
    pfTmpl.mtu = 9198;
    pfTmpl.mediaType = 8;
    pfTmpl.speed = 3;
    IfInserter ifs(sw.intfcs, pfTmpl);

    // Physical-function NIC records get owner 1, and their virtual functions get owner 2.
    PciDevInfo nicTmpl;
    nicTmpl.devclass = kEthernet;
    nicTmpl.vendor = kIntel;
    nicTmpl.devid = kGigabitPf;
    nicTmpl.owner = 1;
    PciInserter<std::map<std::string, PciDevInfo>> pcis(nics, nicTmpl);

    // pf_count_ starts at 0, so the first gigabit function becomes "1.1" with NIC "nic1.1".
    populatePf(sw, ifs, pcis, kGigabitPf, "1.");

    // The 10-gigabit functions are numbered from 1 again, under their own
    // unit.
    pf_count_ = 0;
    // The inserters are passed by reference, so these template edits reach every 10-gigabit port
    // and record. frontPanel is set only for them.
    pcis.tmpl.devid = kTenGigabitPf;
    ifs.tmpl.mediaType = 19;
    ifs.tmpl.speed = 4;
    ifs.tmpl.frontPanel = 1;
    populatePf(sw, ifs, pcis, kTenGigabitPf, "2.");

    // The switch is stored only after both passes, which wrote into sw.intfcs through ifs.
    switches[SW_42] = std::move(sw);
    populateMgmt();
}

GalmuthSwSvc::~GalmuthSwSvc() = default;

// For each function found: bump pf_count_, name the port and its NIC, and add the record, the
// interface and an edge whose far switch is SW_NONE. Then add its virtual functions at this pass's
// speed class, e.g. the second 10-gigabit function gives "2.2" and "nic2.2", and its VFs get speed
// 4.
void GalmuthSwSvc::populatePf(Switch& sw, IfInserter& ifs,
                              PciInserter<std::map<std::string, PciDevInfo>>& pcis, uint16_t devid,
                              std::string const& prefix) {
    EdgeInserter const edge(edges);
    // An empty range adds nothing and leaves pf_count_ as it was.
    PciDev::Range const found = pci_->lkupbyVendorDevid(kIntel, devid);
    for (auto f = found.first; f != found.second; ++f) {
        ++pf_count_;
        std::string const ifName = prefix + std::to_string(pf_count_);
        std::string const nicName = "nic" + ifName;
        PciLoc const loc = locationOf(*f);
        pcis(nicName, loc);
        // Setting device ties the interface to the NIC record just added.
        ifs(ifName, "").device = nicName;
        edge(ifName, sw.name, ifName, SW_NONE);
        populateVf(sw, kIntel, ifName, static_cast<int>(ifs.tmpl.speed), loc);
    }
}

// Virtual-function interfaces are hidden, owned by the PMX with no role, and carry their physical
// function's speed class.
void GalmuthSwSvc::populateVf(Switch& sw, uint16_t vendor, std::string const& pfIf, int speedClass,
                              PciLoc const& pf) {
    Intfc vfTmpl;
    vfTmpl.hidden = 1;
    vfTmpl.mediaType = 1;
    vfTmpl.speed = static_cast<uint32_t>(speedClass);
    vfTmpl.mtu = 9198;
    vfTmpl.owner = Intfc::OWNER_PMX;
    vfTmpl.role = Intfc::ROLE_NONE;
    IfInserter const ifs(sw.intfcs, vfTmpl);

    // probe leaves the VF count at zero when the function has no SR-IOV capability, so the loop
    // below then adds nothing.
    SrIovHelper const sriov(*pci_, pf);

    PciDevInfo nicTmpl;
    nicTmpl.devclass = kEthernet;
    nicTmpl.vendor = vendor;
    nicTmpl.devid = sriov.getDevId();
    nicTmpl.owner = 2;
    PciInserter<std::map<std::string, PciDevInfo>> const pcis(nics, nicTmpl);
    EdgeInserter const edge(edges);

    {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "PF (" << pfIf << ") at " << std::hex << pf.bus << ":" << pf.device << "." << pf.function
            << std::dec << " has " << sriov.getNumVfs() << " VFs "
            << "(offset=0x" << std::hex << sriov.getVfOffset() << " stride=0x" << sriov.getVfStride()
            << std::dec << ")." << std::endl;
    }

    for (unsigned i = 0; i < sriov.getNumVfs(); ++i) {
        ++vf_count_;
        // vf_count_ spans all physical functions: if "1.1" has two VFs, the first VF of "1.2" is
        // "0.3".
        std::string const ifName = "0." + std::to_string(vf_count_);
        std::string const nicName = "nic" + ifName;
        PciLoc const loc = sriov.locateVf(static_cast<uint16_t>(i));
        {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true)
                << "VF (" << ifName << ") at " << std::hex << loc.bus << ":" << loc.device << "."
                << loc.function << std::dec << " added. (" << pfIf << ")" << std::endl;
        }
        ifs(ifName, pfIf).device = nicName;
        // A kVfToPf edge from the VF to its physical function's interface on the same switch.
        edge(ifName, sw.name, pfIf, sw.name, kVfToPf, 0, 0, 0);
        // devindex holds the VF's index under its own physical function, not the running
        // vf_count_.
        pcis(nicName, loc).devindex = static_cast<uint8_t>(i);
    }
}

// Adds the fixed management interfaces, then looks for one known CPU NIC among the scanned
// Ethernet functions. If none matches, no "nicmgmt_cpu" record is added, although interface "7.0"
// still names that device.
void GalmuthSwSvc::populateMgmt() {
    Switch sw;
    sw.name = SW_MGMT;
    putIntfcs(sw.intfcs, kMgmtIfs, PortPass::Skip);

    PciDev::Range const found = pci_->lkup(kEthernet);
    for (auto it = found.first; it != found.second; ++it) {
        bool known = false;
        for (MgmtCpuNic const& m : kMgmtCpuNics) {
            known = known || (it->vendor == m.vendor && it->devid == m.devid);
        }
        if (!known) {
            continue;
        }
        {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true) << "add Mgmt Nic : " << *it << std::endl;
        }
        // Whichever function of its device was found, the NIC is named by
        // its function 0.
        putNic(nics, {"nicmgmt_cpu", it->bus, it->slot, 0, kEthernet, it->vendor, it->devid, 0, 0, 1});
        // Only the first match is recorded.
        break;
    }
    // The three management records without PCI functions are added whatever the scan found.
    putNics(nics, kMgmtNics);
    switches[SW_MGMT] = std::move(sw);
}

}  // namespace Hal
