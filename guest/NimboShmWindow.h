#ifndef HAL_GUEST_NIMBOSHMWINDOW_H
#define HAL_GUEST_NIMBOSHMWINDOW_H

#include <cstdint>

namespace Hal {

class Mmio;
class PciDev;

// Where a host shared-memory device's area lies, and the window of physical
// memory mapped over it. The area is the device's first memory region; it
// need not start on a page boundary.
struct NimboShmWindow {
    uint32_t start = 0;     // physical, page-aligned
    uint32_t offset = 0;    // of the area within the window's first page
    uint32_t length = 0;    // of the window, whole pages
    uint32_t areaSize = 0;  // of the area: the first region's size
    unsigned char* area = nullptr;  // the area in this process

    // Finds the one device of the ids in the inventory and maps the window
    // from the page below its area up to the area's last byte, logging as
    // `site`. False, with a warning, when there is no such device or more
    // than one; the window's errors (Mmio) pass to the caller.
    bool map(PciDev& pci, Mmio& mmio, uint16_t vendor, uint16_t devid, char const* site);
};

}  // namespace Hal

#endif
