#include "guest/NimboShmWindow.h"

#include <unistd.h>

#include <iterator>
#include <ostream>

#include "core/LogDev.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"

namespace Hal {

bool NimboShmWindow::map(PciDev& pci, Mmio& mmio, uint16_t vendor, uint16_t devid, char const* site) {
    PciDev::Range found = pci.lkupbyVendorDevid(vendor, devid);
    LogDev::Ostream os;
    if (std::distance(found.first, found.second) != 1) {
        os(LOG_LVL_WARNING, site, __LINE__, true)
            << "No Norv PCI device found with " << " devid = 0x" << std::hex << devid << std::dec << "." << std::endl;
        return false;
    }
    PciDevInfo const& dev = *found.first;
    os(LOG_LVL_INFO, site, __LINE__, true) << "Found Norv PCI SHM device at " << dev.bus << ":" << dev.slot << "."
                                           << dev.func << " base0 :0x" << std::hex << dev.baseAddr[0] << std::dec
                                           << " size:" << dev.size[0] << std::endl;
    uint64_t page = static_cast<uint64_t>(getpagesize());
    uint32_t base = dev.baseAddr[0];
    start = static_cast<uint32_t>(base & ~(page - 1));
    offset = base - start;
    areaSize = dev.size[0];
    // The window reaches the area's last byte: an area that starts inside a
    // page ends up to that much later than its size padded to pages.
    uint64_t want = (static_cast<uint64_t>(offset) + areaSize + page - 1) & ~(page - 1);
    if (want == 0) {
        want = page;  // what the window maps for an empty region
    }
    if (want > UINT32_MAX) {
        throw MmioMapErr();
    }
    length = static_cast<uint32_t>(want);
    mmio.initMap(start, length);
    area = static_cast<unsigned char*>(mmio.mappedBaseAddr()) + offset;
    return true;
}

}  // namespace Hal
