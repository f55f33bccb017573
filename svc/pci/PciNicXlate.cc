/*
 * Maps NIC functions to card slot and port. The constructor walks the inventory once, recording
 * through pciBridge which bridge fronts each secondary bus, and through svrworksBridge or
 * intelBridge the bus a host bridge reports for I/O. xlateSlot looks a bus up in that bridge map,
 * and xlateNic derives a port from a known NIC's device number, identity and the requested
 * orientation.
 */
#include "svc/pci/PciNicXlate.h"

#include <initializer_list>
#include <string>

#include "core/LogDev.h"

namespace Hal {

namespace {

char const kSrc[] = "pci/PciNicXlate";

const uint16_t kHostBridgeClass = 0x0600;
const uint16_t kPciBridgeClass = 0x0604;
const uint16_t kServerWorks = 0x1166;
const uint16_t kIntel = 0x8086;
const uint16_t kIntelI450 = 0x84C4;
// The one four-port card that is not Intel's.
const uint16_t kQuadNicVendor = 0x9004;
const uint16_t kQuadNic = 0x6915;

const uint32_t kProgIfOffset = 0x09;
const uint32_t kSecondaryBusOffset = 0x19;
const uint32_t kServerWorksIoBusOffset = 0x44;
const uint32_t kI450IoBusOffset = 0x4A;

// The ways a card numbers its ports by device number; 0 outside its range.
uint32_t upFrom4(uint32_t d) {
    return d > 3 ? d - 3 : 0;
}
uint32_t downFrom6(uint32_t d) {
    return d == 4 || d == 5 ? 6 - d : 0;
}
uint32_t downFrom8(uint32_t d) {
    return d >= 4 && d <= 7 ? 8 - d : 0;
}
uint32_t upFrom0(uint32_t d) {
    return d <= 1 ? d + 1 : 0;
}
uint32_t downFrom2(uint32_t d) {
    return d <= 1 ? 2 - d : 0;
}

bool isOneOf(uint16_t id, std::initializer_list<uint16_t> ids) {
    for (uint16_t i : ids) {
        if (i == id) {
            return true;
        }
    }
    return false;
}

}  // namespace

PciNicXlate::PciNicXlate(PciSource const& source) : m_inventory(&takePci(source)) {
    // In inventory order: the last qualifying host bridge and the last
    // bridge to a bus win.
    for (PciDevInfo const& dev : m_inventory->devices()) {
        if (dev.devclass == kPciBridgeClass) {
            pciBridge(dev);
        } else if (dev.devclass == kHostBridgeClass && dev.vendor == kServerWorks) {
            svrworksBridge(dev);
        } else if (dev.devclass == kHostBridgeClass && dev.vendor == kIntel && dev.devid == kIntelI450) {
            intelBridge(dev);
        }
    }
}

void PciNicXlate::pciBridge(PciDevInfo const& dev) {
    // A subtractive-decode bridge (interface 1) fronts no card slot.
    if (PciDev::read8(dev, kProgIfOffset) != 0) {
        return;
    }
    uint32_t secondary = PciDev::read8(dev, kSecondaryBusOffset);
    // The bridge bus goes above the low 8 bits and the device number into them; for example, a
    // bridge at bus 2, device 5 is stored as 0x205, and xlateSlot keeps only the low byte, 5.
    m_bridges[secondary] = dev.bus << 8 | dev.slot;
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSrc, __LINE__, true)
        << "Found PCI-PCI bridge at " << secondary << " = " << dev.bus << "." << dev.slot << std::endl;
}

void PciNicXlate::svrworksBridge(PciDevInfo const& dev) {
    if (!isOneOf(dev.devid, {0x0006, 0x0008, 0x0009, 0x0011})) {
        return;
    }
    uint32_t bus = PciDev::read8(dev, kServerWorksIoBusOffset);
    // A reported I/O bus of 0 is not recorded, so any earlier value stands.
    if (bus == 0) {
        return;
    }
    m_ioBus = bus;
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Found ServerWorks host bridge"
                                           << " hosting IO bus " << bus << std::endl;
}

void PciNicXlate::intelBridge(PciDevInfo const& dev) {
    // Unlike the other host bridge, any value read is stored here, 0 included.
    m_ioBus = PciDev::read8(dev, kI450IoBusOffset);
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSrc, __LINE__, true) << "Found Intel I450 host bridge"
                                           << " hosting IO bus " << m_ioBus << std::endl;
}

uint32_t PciNicXlate::xlateSlot(uint32_t bus) const {
    auto it = m_bridges.find(bus);
    if (it == m_bridges.end()) {
        throw BusNotFnd("Pci bus not found:" + std::to_string(bus));
    }
    return it->second & 0xFF;
}

uint32_t PciNicXlate::xlateNic(PciDevInfo const& dev, int32_t orientation) const {
    bool reverse = orientation == ORIENTATION_REVERSE;
    uint32_t d = dev.slot;
    if (dev.vendor == kQuadNicVendor && dev.devid == kQuadNic) {
        // For example, device 5 gives port 2 forward and port 3 reversed.
        return reverse ? downFrom8(d) : upFrom4(d);
    }
    if (dev.vendor != kIntel) {
        return 0;
    }
    if (isOneOf(dev.devid, {0x1013, 0x1019, 0x1075, 0x1076, 0x107B})) {
        return reverse ? upFrom0(d) : downFrom2(d);
    }
    if (isOneOf(dev.devid, {0x1030, 0x1209, 0x1229, 0x2449})) {
        // Revision 0x0D boards are wired the other way round.
        bool swapped = dev.rev == 0x0D;
        // A swapped board flips the direction, so forward on it counts like reverse on a normal
        // board. For example, device 4 gives port 1 forward on a rev 0x0D board but port 2 forward
        // on any other.
        return reverse != swapped ? upFrom4(d) : downFrom6(d);
    }
    return 0;
}

}  // namespace Hal
