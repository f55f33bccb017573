/*
 * Binds the guest to one host shared-memory device through the segment library. The constructor
 * maps the device's area with NimboShmWindow and attaches a reader handle to it; each segment call
 * then passes that handle to the library, and a nonzero status becomes a logged warning and a
 * typed SvcErr. When the device is not found, the handle stays null and the calls still go to the
 * library.
 */
#include "guest/NimboShmIntf.h"

#include <ostream>

#include "core/LogDev.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"
#include "guest/NimboShmWindow.h"

namespace Hal {

namespace {

char const kSite[] = "NimboShmIntf";

// Every nonzero library status is logged here before the matching error is thrown, since the
// thrown error itself carries no status.
void logStatus(char const* prefix, int status) {
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSite, __LINE__, true) << prefix << status << std::endl;
}

}  // namespace

NimboShmIntf::NimboShmIntf(uint16_t vendor, uint16_t devid)
    : m_vendor(vendor), m_devid(devid), m_pci(&PciDev::instance()), m_mmio(new Mmio) {
    initPciShm();
}

NimboShmIntf::~NimboShmIntf() = default;

void NimboShmIntf::initPciShm() {
    NimboShmWindow window;
    if (!window.map(*m_pci, *m_mmio, m_vendor, m_devid, kSite)) {
        return;
    }
    // The reader gets the area's length, so that no entry of the host's
    // table can send it past the mapped window.
    m_handle = nimbo_shm_reader_attach_by_shmem(window.area, window.areaSize);
    LogDev::Ostream os;
    os(LOG_LVL_INFO, kSite, __LINE__, true) << "NimboShmIntf: shared memory devid 0x" << std::hex << m_devid
                                            << std::dec << " handle " << static_cast<void*>(m_handle) << std::endl;
    m_initialised = true;
}

uint32_t NimboShmIntf::querySeg(_nimbo_shm_seg_id_t const& seg, _nimbo_time_stamp_t* stamp) {
    uint32_t size = 0;
    int status = nimbo_shm_query_dataseg(&m_handle, &seg, stamp, &size);
    if (status != 0) {
        logStatus("NimboShmIntf::querySeg: err code ", status);
        throw NimboShmQuerySegErr();
    }
    return size;
}

uint32_t NimboShmIntf::copyDataSeg(_nimbo_shm_seg_id_t const& seg, void* buffer, uint32_t length) {
    // n goes in as the buffer's capacity and comes back as the number of bytes copied.
    uint32_t n = length;
    int status = nimbo_shm_copy_dataseg(&m_handle, &seg, buffer, &n);
    if (status != 0) {
        logStatus("NimboShmIntf::copyDataSeg: err code ", status);
        throw NimboShmCopyDataSegErr();
    }
    return n;
}

uint32_t NimboShmIntf::writeDataSeg(_nimbo_shm_seg_id_t const& seg, void const* buffer, uint32_t length) {
    int status = nimbo_shm_write_dataseg(&m_handle, &seg, buffer, length);
    if (status != 0) {
        logStatus("NimboShmIntf::writeDataSeg: err code ", status);
        throw NimboShmWriteDataSegErr();
    }
    return 0;
}

}  // namespace Hal
