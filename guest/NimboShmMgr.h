#ifndef HAL_GUEST_NIMBOSHMMGR_H
#define HAL_GUEST_NIMBOSHMMGR_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "guest/NimboShmErr.h"
#include "guest/NimboTimeStamp.h"

// A segment's 24-byte header, decoded into host order.
struct _nimbo_shm_seghdr_t {
    uint16_t status;     // bit 0: data valid
    uint8_t reserved[4];
    uint16_t factor2;    // second factor of the last write
    uint64_t secs;       // stamp of the last write
    uint32_t usecs;
    uint16_t factor1;    // first factor of the last write
    uint16_t reserved2;
};

namespace Hal {

class Mmio;
class PciDev;

// Reads and writes the segments of a host shared-memory area directly,
// without the segment library: maps the device's area, walks its header and
// segment table, and keeps the stamp of its last data read of each segment
// so that a reader can skip data the host has not rewritten. Nothing of the
// area is trusted: an entry that places its segment outside the area is no
// segment, and a read during which the host writes the segment fails rather
// than hand out a mix of two writes. No lock: callers serialise.
class NimboShmMgr {
public:
    // Finds and maps the device of the ids; `version` is the area version
    // (0xB701 areas have their signature checked). The errors of the PCI
    // inventory and the window pass out.
    NimboShmMgr(uint16_t vendor, uint16_t devid, uint16_t version);
    // Over `length` bytes at `area` that the caller has mapped and keeps
    // mapped (another process's area, a test's buffer); no device is looked
    // for.
    NimboShmMgr(void* area, uint32_t length, uint16_t version);
    virtual ~NimboShmMgr();
    NimboShmMgr(NimboShmMgr const&) = delete;
    NimboShmMgr& operator=(NimboShmMgr const&) = delete;

    // Run once by the first constructor.
    void initPciShm();

    // Whether the area may be used: mapped, long enough for its header and
    // table, (version 0xB701) the signature, and the header's status bit.
    bool memoryValid();
    // Whether the header's stamp differs from the one kept under the
    // signature's key (none is ever kept, so: whether the area is valid).
    bool genericHdrChanged();
    // The first in-use table entry of the id and version: the segment's
    // offset in the area and its size. False when there is none, or when it
    // places the segment outside the area.
    bool segmentHdrOffset(uint16_t id, uint32_t& offset, uint32_t& size, uint16_t version);

    // Copies `length` bytes of the segment's data from `offset` into
    // `buffer` and keeps the segment's stamp as read. Unless `force`, a
    // segment whose stamp is the one kept throws the no-change error.
    void getSegmentDataConfig(uint16_t id, char* buffer, int offset, int length, uint16_t version, bool force);
    // The segment's header; keeps no stamp.
    void getSegmentDataHdr(uint16_t id, _nimbo_shm_seghdr_t* header, uint16_t version, bool force);
    // The reader behind both. Errors: NimboShmNoSuchSegErr,
    // NimboShmSegDataOutBoundErr (data reads outside the size),
    // NimboShmSegStatusInvalidErr (the host was writing the segment),
    // NimboShmSegDataNoChangeErr, NimboShmSegStampChangedErr (the host wrote
    // it during the copy; the buffer may hold a mix).
    void getSegmentDataInternals(uint16_t id, void* buffer, int offset, int length, bool header, uint16_t version,
                                 bool force);

    // Writes factor1 x factor2 bytes as the segment's data, stamped above
    // its last stamp. Errors: NimboShmNoSuchSegErr; NimboShmSegDataOutBoundErr
    // for a negative factor, a factor beyond 16 bits (the header could not
    // state it) or more bytes than the segment's size.
    void putSegmentDataConfig(uint16_t id, void const* data, int factor1, int factor2, uint16_t version);

    bool segmentChangedSinceRead(NimboTimeStamp const& stamp, uint16_t id, uint16_t version);
    void updateSegmentReadTimeStamp(NimboTimeStamp const& stamp, uint16_t id, uint16_t version);

    // "vts<id>-<version>", both in decimal.
    static std::string segmentKey(uint16_t id, uint16_t version);

    bool initialised() const { return m_initialised; }

private:
    unsigned char* segmentAt(uint16_t id, uint16_t version, uint32_t& size);

    bool m_initialised = false;
    uint16_t m_vendor = 0;
    uint16_t m_devid = 0;
    uint16_t m_version;
    PciDev* m_pci = nullptr;
    std::unique_ptr<Mmio> m_mmio;
    uint32_t m_windowStart = 0;
    uint32_t m_areaOffset = 0;
    uint32_t m_windowLength = 0;
    unsigned char* m_area = nullptr;  // mapped address plus the area's offset
    uint32_t m_areaSize = 0;
    std::map<std::string, NimboTimeStamp> m_readStamps;
};

}  // namespace Hal

#endif
