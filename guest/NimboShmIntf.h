#ifndef HAL_GUEST_NIMBOSHMINTF_H
#define HAL_GUEST_NIMBOSHMINTF_H

#include <cstdint>
#include <memory>

#include "guest/NimboSegReader.h"
#include "guest/NimboShmErr.h"
#include "nimbo/nimbo_shm.h"

namespace Hal {

class Mmio;
class PciDev;

// The guest's binding to one host shared-memory device (vendor and device
// id): the device's area mapped, and a reader of the segment library
// attached to it. A device that is missing or listed twice leaves the
// interface unattached; its segment calls then reach the library with a null
// handle and fail. No lock: users serialise their calls.
class NimboShmIntf : public NimboSegReader {
public:
    // Finds, maps and attaches the device. The errors of the PCI inventory
    // and of the window (PciDevErr, MmioRdErr, MmioMapErr) pass out, with
    // nothing left behind.
    NimboShmIntf(uint16_t vendor, uint16_t devid);
    ~NimboShmIntf() override;
    NimboShmIntf(NimboShmIntf const&) = delete;
    NimboShmIntf& operator=(NimboShmIntf const&) = delete;

    // Run once by the constructor.
    void initPciShm();

    // The size of the segment's data (0: none) and, when `stamp` is not
    // null, its write stamp. Throws NimboShmQuerySegErr.
    uint32_t querySeg(_nimbo_shm_seg_id_t const& seg, _nimbo_time_stamp_t* stamp) override;
    // Copies at most `length` bytes of the segment's data into `buffer` and
    // returns how many. Throws NimboShmCopyDataSegErr.
    uint32_t copyDataSeg(_nimbo_shm_seg_id_t const& seg, void* buffer, uint32_t length) override;
    // Writes `length` bytes as the segment's data; returns 0. Throws
    // NimboShmWriteDataSegErr.
    uint32_t writeDataSeg(_nimbo_shm_seg_id_t const& seg, void const* buffer, uint32_t length);

    bool initialised() const { return m_initialised; }
    uint16_t vendor() const { return m_vendor; }
    uint16_t devid() const { return m_devid; }

private:
    bool m_initialised = false;
    uint16_t m_vendor;
    uint16_t m_devid;
    PciDev* m_pci;
    std::unique_ptr<Mmio> m_mmio;
    nimbo_shm_handle_t m_handle = nullptr;
};

}  // namespace Hal

#endif
