#include "svc/sw/nic/VirtSwSvc.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "base/HalRoot.h"
#include "core/LogDev.h"
#include "svc/sw/SwModelRows.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

char const kSite[] = "sw/VirtSwSvc";

const uint16_t kEthernet = 0x0200;
const unsigned kPortsPerUnit = 32;
const unsigned kPmxUnit = 1;

struct NicVendor {
    uint16_t vendor;
    bool mgmt;
    bool pmx;
};

// clang-format off
constexpr NicVendor kNicVendors[] = {
    // vendor, management NIC, PMX NIC
    {0x1022, true, false},  // AMD
    {0x10EC, true, false},  // Realtek
    {0x1011, true, false},  // Digital Equipment
    {0x15AD, true, true},   // VMware
    {0x1AF4, true, true},   // virtio
    {0xB755, true, true},   // our own virtual NIC
};

constexpr IfRow kMgmt[] = {
    // name, peer, device, chipPort, hidden, primary, portIndex, mediaType, speed, owner, role,
    // zivo, zivoAccel, comboPort, frontPanel, portFlag
    {"mgmt", "", "nicmgmt", 0, 0, 0, 0, 3, 2, Intfc::OWNER_MGMT_SWITCH, Intfc::ROLE_PORT, 0, 0, 0, 0, 0},
};
// clang-format on

NicVendor const* vendorOf(PciDevInfo const& dev) {
    for (NicVendor const& v : kNicVendors) {
        if (v.vendor == dev.vendor) {
            return &v;
        }
    }
    return nullptr;
}

// A NIC known only as the kernel's eth<n>.
PciDevInfo pseudoNic(unsigned n) {
    PciDevInfo rec;
    rec.devclass = kEthernet;
    rec.slot = VirtSwSvc::NORV_PSEUDO_SLOT + n;
    rec.vendor = 0xB755;
    rec.devid = 0xB700;
    rec.owner = 2;
    return rec;
}

}  // namespace

VirtSwSvc::VirtSwSvc(PciSource const& pci) : pci_(&takePci(pci)) {
    addMgmt();
    addPmx();
}

VirtSwSvc::~VirtSwSvc() = default;

bool VirtSwSvc::isMgmtNic(PciDevInfo const& dev) const {
    NicVendor const* v = vendorOf(dev);
    return v != nullptr && v->mgmt;
}

bool VirtSwSvc::isPmxNic(PciDevInfo const& dev) const {
    NicVendor const* v = vendorOf(dev);
    return v != nullptr && v->pmx;
}

bool VirtSwSvc::netFileExists(unsigned n) const {
    std::string const path = rootedPath("/sys/class/net/eth" + std::to_string(n));
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::string VirtSwSvc::findAvailIfc(Switch const& sw, unsigned unit) const {
    for (unsigned p = 1; p <= kPortsPerUnit; ++p) {
        std::string const name = std::to_string(unit) + "." + std::to_string(p);
        if (sw.intfcs.count(name) == 0) {
            LogDev::Ostream os;
            os(LOG_LVL_INFO, kSite, __LINE__, true) << "Found [" << name << "]" << std::endl;
            return name;
        }
    }
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSite, __LINE__, true) << "interface not found " << std::endl;
    return std::string();
}

void VirtSwSvc::addMgmt() {
    // Stored before the search, so that the switch is there whatever it
    // finds.
    putSwitch(switches, {SW_MGMT, 0, 0, kMgmt});

    PciDev::Range const found = pci_->lkup(kEthernet);
    for (auto it = found.first; it != found.second; ++it) {
        LogDev::Ostream os;
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "Examining NIC on bus(" << it->bus << ")/slot(" << it->slot
                                                << ") (" << *it << ")" << std::endl;
        if (!isMgmtNic(*it)) {
            continue;
        }
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "add Mgmt Nic : " << *it << std::endl;
        putNic(nics, {"nicmgmt", it->bus, it->slot, 0, kEthernet, it->vendor, it->devid, 0, 0, 1});
        return;
    }

    LogDev::Ostream os;
    if (!netFileExists(0)) {
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "Enumerated (eth0) pseudo nics for mgmt doesn't exist" << std::endl;
        return;
    }
    PciDevInfo mgmt = pseudoNic(0);
    mgmt.owner = 1;
    nics["nicmgmt"] = mgmt;
    // The line shows the pseudo NIC as every eth<n> has it, owner 2.
    os(LOG_LVL_INFO, kSite, __LINE__, true) << "(non-pci) add Mgmt Nic : " << pseudoNic(0) << std::endl;
}

void VirtSwSvc::addPmx() {
    Switch sw;
    sw.name = SW_PMX;
    addNics(sw);
    switches[SW_PMX] = std::move(sw);
}

void VirtSwSvc::addPci() {}

void VirtSwSvc::addNics(Switch& sw) {
    Intfc tmpl;
    tmpl.mediaType = 8;
    tmpl.mtu = 9198;
    tmpl.owner = Intfc::OWNER_PMX;
    tmpl.role = Intfc::ROLE_PORT;
    IfInserter ifs(sw.intfcs, tmpl);

    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true) << "addNics()" << std::endl;

    bool mgmtSeen = false;
    unsigned added = 0;
    PciDev::Range const found = pci_->lkup(kEthernet);
    for (auto d = found.first; d != found.second; ++d) {
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "Found NIC on bus(" << d->bus << ")/slot(" << d->slot << ") (" << *d << ")" << std::endl;
        // The first management NIC is the one addMgmt took: same test, same
        // order.
        if (!mgmtSeen && isMgmtNic(*d)) {
            mgmtSeen = true;
            continue;
        }
        if (!isPmxNic(*d)) {
            continue;
        }
        ifs.tmpl.speed = 4;
        std::string const name = findAvailIfc(sw, kPmxUnit);
        if (name.empty()) {
            os(LOG_LVL_INFO, kSite, __LINE__, true) << "skipping unknown NIC:  " << *d << std::endl;
            continue;
        }
        std::string const nic = "nic" + name;
        ifs.tmpl.device = nic;
        ifs(name, name);
        nics[nic] = *d;
        ++added;
    }
    if (added != 0) {
        return;
    }

    // No PCI NIC for the PMX: the kernel's eth1, eth2, ... up to the first
    // gap; eth0 is the management NIC's.
    for (unsigned n = 1; netFileExists(n); ++n) {
        PciDevInfo const rec = pseudoNic(n);
        ifs.tmpl.speed = 4;
        std::string const name = findAvailIfc(sw, kPmxUnit);
        if (name.empty()) {
            // Every PMX name is taken: the link is left out rather than
            // stored without a name.
            continue;
        }
        std::string const nic = "nic" + name;
        ifs.tmpl.device = nic;
        ifs(name, name);
        nics[nic] = rec;
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "Found NIC (" << nic << ") for interface (" << name << ") on bus(" << 0 << ")/slot("
            << rec.slot << ") (" << rec << ")" << std::endl;
    }
}

}  // namespace Hal
