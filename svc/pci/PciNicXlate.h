#ifndef HAL_SVC_PCI_PCINICXLATE_H
#define HAL_SVC_PCI_PCINICXLATE_H

#include <cstdint>
#include <map>

#include "dev/pci/PciDev.h"
#include "dev/pci/PciDevInfo.h"
#include "svc/pci/BusNotFnd.h"
#include "svc/sw/PciSource.h"

namespace Hal {

// Turns the location of a NIC function into the slot its card occupies and
// the port it is on that card. A snapshot: the bridges and the host bridge's
// I/O bus are read once, when the object is built.
class PciNicXlate {
public:
    static const int32_t ORIENTATION_FORWARD = 0;
    static const int32_t ORIENTATION_REVERSE = 1;

    // Scans the inventory (the process-wide one for an empty source);
    // configuration-read errors leave the constructor.
    explicit PciNicXlate(PciSource const& source = PciSource());

    // The device number of the PCI-to-PCI bridge in front of `bus`; throws
    // BusNotFnd when no recorded bridge leads there.
    uint32_t xlateSlot(uint32_t bus) const;
    // The port number of a known NIC function; 0 for any other function or
    // a device number outside its card's range. Any orientation but
    // ORIENTATION_REVERSE counts forward.
    uint32_t xlateNic(PciDevInfo const& dev, int32_t orientation) const;

    // The I/O bus the host bridge reported; 0 when none did.
    uint32_t ioBus() const { return m_ioBus; }

    // The recording steps of the scan.
    void pciBridge(PciDevInfo const& dev);
    void intelBridge(PciDevInfo const& dev);
    void svrworksBridge(PciDevInfo const& dev);

private:
    // Secondary bus -> (bridge bus << 8) | bridge device number.
    std::map<uint32_t, uint32_t> m_bridges;
    uint32_t m_ioBus = 0;
    PciDev const* m_inventory;
};

}  // namespace Hal

#endif
