#ifndef HAL_DEV_MMIO_H
#define HAL_DEV_MMIO_H

#include "core/ThreadSafe.h"
#include "dev/firmware/MmioErr.h"

namespace Hal {

// A window of physical memory mapped through "/dev/mem", read and written as
// 32-bit registers. Offsets count from the page boundary at or below the
// address given to initMap and wrap at the window's end.
class Mmio : public ThreadSafe {
public:
    // Opens "/dev/mem"; throws MmioRdErr. No window is mapped yet.
    Mmio();
    virtual ~Mmio();
    Mmio(Mmio const&) = delete;
    Mmio& operator=(Mmio const&) = delete;

    // Replaces the window by `length` bytes (whole pages, at least one) from
    // the page holding `physAddr`. Throws MmioRdErr when "/dev/mem" is not
    // open, MmioMapErr when the mapping fails (and then closes "/dev/mem").
    void initMap(unsigned physAddr, unsigned length);
    // Where `physAddr` lies in a window mapped from it: its offset into the
    // page that holds it.
    static unsigned pageOffset(unsigned physAddr);

    // The aligned word at or below `offset`. Throws MmioRdErr without a window.
    unsigned readw(unsigned offset, int ignored = 0);
    // Stores `value` as the aligned word at or below `offset`. Throws
    // MmioRdErr without a window.
    void writew(unsigned offset, unsigned& value);

    void* mappedBaseAddr() const { return base; }

private:
    volatile unsigned* word(unsigned offset);

    int fd;
    unsigned size;
    unsigned lastOffset;
    void* base;
};

}  // namespace Hal

#endif
