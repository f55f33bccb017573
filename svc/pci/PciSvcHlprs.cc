#include "svc/pci/PciSvcHlprs.h"

#include <utility>

#include "core/LogDev.h"
#include "svc/sw/PciLoc.h"
#include "svc/sw/SwSvcInserters.h"

namespace Hal {

namespace {

char const kSrc[] = "PciSvcHlprs";

const uint16_t kOwnVendor = 0xB7B7;
const uint16_t kPlxVendor = 0x10B5;
const uint16_t kPlxPcieToPcix = 0x8114;
const uint16_t kPciBridgeClass = 0x0604;
const uint16_t kOwner = 2;
const uint8_t kVirtualDevIndex = 0xFF;

typedef PciInserter<PciSvcHlpr::Table> Inserter;

// The template of an entry for a device found in the inventory.
PciDevInfo entryOf(PciDevInfo const& found) {
    PciDevInfo rec;
    rec.devclass = found.devclass;
    rec.vendor = found.vendor;
    rec.devid = found.devid;
    rec.owner = kOwner;
    return rec;
}

PciLoc locOf(PciDevInfo const& dev) {
    PciLoc loc;
    loc.bus = dev.bus;
    loc.device = dev.slot;
    loc.function = dev.func;
    return loc;
}

}  // namespace

PciSvcHlpr::PciSvcHlpr(PciDev const* inventory, uint32_t published)
    : m_inventory(inventory), m_published(published) {}

void PciSvcHlpr::addSupportedDevs(std::multimap<std::string, PciDevInfo> const& patterns, Table& table) {
    for (PciDevInfo const& dev : m_inventory->devices()) {
        for (auto const& p : patterns) {
            PciDevInfo const& pat = p.second;
            if (pat.vendor != dev.vendor || pat.devid != dev.devid || pat.bus != dev.bus ||
                pat.slot != dev.slot || pat.func != dev.func) {
                continue;
            }
            PciDevInfo rec;
            rec.devclass = pat.devclass;
            rec.vendor = dev.vendor;
            rec.devid = dev.devid;
            rec.rev = dev.rev;
            rec.devindex = pat.devindex;
            rec.owner = pat.owner;
            rec.flags = pat.flags;
            Inserter(table, rec)(p.first, locOf(dev));
        }
    }
}

void PciSvcHlpr::addTRQ(Table& table, unsigned short devid, unsigned char devindex) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kOwnVendor, devid);
    if (r.first == r.second) {
        // Without it no traffic reaches the data plane at all.
        LogDev::Ostream os;
        os(LOG_LVL_EMERG, nullptr, 0, true) << "Dataplane INOPERABLE - No TRQ (id:0x" << std::hex << devid
                                            << ") found on this platform." << std::endl;
        return;
    }
    Inserter(table, entryOf(*r.first))("trq", locOf(*r.first)).devindex = devindex;
    LogDev::Ostream os;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true) << "Publish 1 TRQ PCI device." << std::endl;
}

void PciSvcHlpr::addPCIBridge(Table& table) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kPlxVendor, kPlxPcieToPcix);
    PciDevInfo tmpl;
    tmpl.devclass = kPciBridgeClass;
    tmpl.vendor = kPlxVendor;
    tmpl.devid = kPlxPcieToPcix;
    tmpl.rev = 1;
    tmpl.owner = kOwner;
    Inserter insert(table, tmpl);
    unsigned n = 0;
    for (auto it = r.first; it != r.second; ++it) {
        ++n;
        PciLoc loc = locOf(*it);
        loc.function = 0;  // the bridge as a whole
        insert("pex0" + std::to_string(n), loc).devindex = static_cast<uint8_t>(n - 1);
    }
    if (n > 0) {
        LogDev::Ostream os;
        os(LOG_LVL_NOTICE, kSrc, __LINE__, true)
            << "Publish total " << n << " PLX PCI-E-to-PCI-X bridges." << std::endl;
    }
}

void PciSvcHlpr::addVirtualPciDev(Table& table, unsigned short devid, std::string name) {
    PciDev::Range r = m_inventory->lkupbyVendorDevid(kOwnVendor, devid);
    LogDev::Ostream os;
    if (r.first == r.second) {
        os(LOG_LVL_DEBUG, kSrc, __LINE__, true) << "No " << name << " device found." << std::endl;
        return;
    }
    Inserter(table, entryOf(*r.first))(name, locOf(*r.first)).devindex = kVirtualDevIndex;
    os(LOG_LVL_NOTICE, kSrc, __LINE__, true) << "Publish " << name << " device. " << std::endl;
}

void PciSvcHlpr::addWorkerLiteCompression(Table& table) {
    addVirtualPciDev(table, 0xF141, "wlite_npu");
}

void PciSvcHlpr::addWorkerLiteCrypto(Table& table) {
    addVirtualPciDev(table, 0xF140, "wlite_crypto");
}

void PciSvcHlpr::addVLBB(Table& table) {
    addVirtualPciDev(table, 0xF111, "qbrx_vlbb");
}

}  // namespace Hal
