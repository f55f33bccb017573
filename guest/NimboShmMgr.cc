/*
 * Reads and writes a host shared-memory area directly. A PCI-built instance maps the area through
 * NimboShmWindow, while the second constructor adopts an area the caller mapped. Every access
 * first passes memoryValid, then finds the segment through segmentHdrOffset. A read places its
 * copy between opening the segment's stamp and checking that the stamp settled, so a torn copy
 * throws. A settled data read keeps its stamp under segmentKey, and later unforced reads of an
 * unchanged stamp throw the no-change error.
 */
#include "guest/NimboShmMgr.h"

#include <cstring>
#include <ostream>

#include "core/LogDev.h"
#include "dev/firmware/Mmio.h"
#include "dev/pci/PciDev.h"
#include "guest/NimboShmWindow.h"
#include "nimbo/nimbo_shm_layout.h"

// Ties the decoded record to the 24-byte header: a field or padding that changes the struct's size
// breaks the build instead of drifting from the layout.
static_assert(sizeof(_nimbo_shm_seghdr_t) == NIMBO_SHM_SEGHDR_SIZE, "the header record has the header's size");

namespace Hal {

namespace {

char const kSite[] = "NimboShmMgr";
const uint16_t kSignedVersion = 0xB701;

// The host's bytes as printable text: anything else as \xNN, so that a
// hostile signature cannot end or forge a log line.
std::string printable(unsigned char const* p, size_t n) {
    static char const hex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        // Example: a newline becomes \x0a and a backslash becomes \x5c, so the output holds only
        // printable ASCII with no bare backslash.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

_nimbo_shm_seghdr_t decodeHeader(unsigned char const* b) {
    _nimbo_shm_seghdr_t h;
    h.status = nimbo_shm_get16(b + NIMBO_SHM_SEG_STATUS);
    std::memcpy(h.reserved, b + 2, sizeof h.reserved);
    h.factor2 = nimbo_shm_get16(b + NIMBO_SHM_SEG_FACTOR2);
    h.secs = nimbo_shm_get64(b + NIMBO_SHM_SEG_SECS);
    h.usecs = nimbo_shm_get32(b + NIMBO_SHM_SEG_USECS);
    h.factor1 = nimbo_shm_get16(b + NIMBO_SHM_SEG_FACTOR1);
    h.reserved2 = nimbo_shm_get16(b + 22);
    return h;
}

}  // namespace

NimboShmMgr::NimboShmMgr(uint16_t vendor, uint16_t devid, uint16_t version)
    : m_vendor(vendor), m_devid(devid), m_version(version), m_pci(&PciDev::instance()), m_mmio(new Mmio) {
    initPciShm();
}

// No device is touched here: m_pci and m_mmio stay null, so initPciShm must not be called on such
// an instance, and a null area leaves it uninitialised.
NimboShmMgr::NimboShmMgr(void* area, uint32_t length, uint16_t version)
    : m_initialised(area != nullptr),
      m_version(version),
      m_windowLength(length),
      m_area(static_cast<unsigned char*>(area)),
      m_areaSize(length) {}

NimboShmMgr::~NimboShmMgr() = default;

// The window's numbers are copied out; the mapping itself stays with m_mmio, which lives as long
// as this manager. A missing or duplicated device returns before m_initialised is set, so every
// later access fails memoryValid.
void NimboShmMgr::initPciShm() {
    NimboShmWindow window;
    if (!window.map(*m_pci, *m_mmio, m_vendor, m_devid, kSite)) {
        return;
    }
    m_windowStart = window.start;
    m_areaOffset = window.offset;
    m_windowLength = window.length;
    m_area = window.area;
    m_areaSize = window.areaSize;
    m_initialised = true;
}

bool NimboShmMgr::memoryValid() {
    LogDev::Ostream os;
    if (!m_initialised) {
        os(LOG_LVL_DEBUG, kSite, __LINE__, true)
            << "Norv PCI 0x" << std::hex << m_devid << std::dec << " SHM Device not initialized." << std::endl;
        return false;
    }
    if (m_areaSize < NIMBO_SHM_AREA_MIN) {
        os(LOG_LVL_INFO, kSite, __LINE__, true)
            << "SHM area of " << m_areaSize << " bytes holds no segment table." << std::endl;
        return false;
    }
    if (m_version == kSignedVersion && !nimbo_shm_signature_ok(m_area)) {
        unsigned char sig[NIMBO_SHM_SIGNATURE_LEN];
        // The signature is copied byte by byte through a volatile pointer, so each byte is read
        // from the shared area at this moment; it is then escaped by printable before it reaches
        // the log.
        for (unsigned i = 0; i < NIMBO_SHM_SIGNATURE_LEN; ++i) {
            sig[i] = static_cast<volatile unsigned char*>(m_area)[i];
        }
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "Found HalnImboShm header signature:" << printable(sig, sizeof sig)
                                                << ", not matched with version:" << m_version << std::endl;
        return false;
    }
    if (!nimbo_shm_header_valid(m_area)) {
        os(LOG_LVL_INFO, kSite, __LINE__, true) << "SHM header status invalid." << std::endl;
        return false;
    }
    return true;
}

bool NimboShmMgr::genericHdrChanged() {
    if (!memoryValid()) {
        return false;
    }
    // Without a stamp kept under the signature's key, any valid area counts as changed.
    auto kept = m_readStamps.find(NIMBO_SHM_SIGNATURE);
    return kept == m_readStamps.end() || kept->second.different(nimbo_shm_get64(m_area + NIMBO_SHM_HDR_SECS),
                                                                nimbo_shm_get32(m_area + NIMBO_SHM_HDR_USECS));
}

bool NimboShmMgr::segmentHdrOffset(uint16_t id, uint32_t& offset, uint32_t& size, uint16_t version) {
    // An empty table is rejected before the search. An entry that is found but does not fit within
    // m_areaSize is treated like no entry, so a bad offset never yields a pointer outside the
    // area.
    if (!memoryValid() || nimbo_shm_count(m_area) == 0) {
        return false;
    }
    nimbo_shm_entry_t entry;
    if (nimbo_shm_find(m_area, id, version, &entry) < 0 || !nimbo_shm_entry_fits(&entry, m_areaSize)) {
        return false;
    }
    offset = entry.offset;
    size = entry.size;
    return true;
}

unsigned char* NimboShmMgr::segmentAt(uint16_t id, uint16_t version, uint32_t& size) {
    uint32_t offset = 0;
    if (!segmentHdrOffset(id, offset, size, version)) {
        throw NimboShmNoSuchSegErr();
    }
    return m_area + offset;
}

void NimboShmMgr::getSegmentDataConfig(uint16_t id, char* buffer, int offset, int length, uint16_t version,
                                       bool force) {
    getSegmentDataInternals(id, buffer, offset, length, false, version, force);
}

void NimboShmMgr::getSegmentDataHdr(uint16_t id, _nimbo_shm_seghdr_t* header, uint16_t version, bool force) {
    getSegmentDataInternals(id, header, 0, NIMBO_SHM_SEGHDR_SIZE, true, version, force);
}

void NimboShmMgr::getSegmentDataInternals(uint16_t id, void* buffer, int offset, int length, bool header,
                                          uint16_t version, bool force) {
    uint32_t size = 0;
    unsigned char* seg = segmentAt(id, version, size);
    // The sum is taken in 64 bits so it cannot wrap. Offset 90 with length 20 on a 100-byte
    // segment gives 110 and throws, as does offset INT_MAX with length 1. Header reads skip this
    // check.
    if (!header && (offset < 0 || length < 0 || static_cast<int64_t>(offset) + length > size)) {
        throw NimboShmSegDataOutBoundErr();
    }
    nimbo_shm_stamp_t before;
    if (!nimbo_shm_seg_open(seg, &before)) {
        throw NimboShmSegStatusInvalidErr();
    }
    NimboTimeStamp stamp(before.secs, before.usecs);
    // Header reads also face this test, against the stamp kept by the last data read. The stamp
    // from the open is the one compared here and later kept.
    if (!force && !segmentChangedSinceRead(stamp, id, version)) {
        throw NimboShmSegDataNoChangeErr();
    }
    // The header is copied raw and decoded only once it is known whole.
    unsigned char raw[NIMBO_SHM_SEGHDR_SIZE];
    if (header) {
        std::memcpy(raw, seg, sizeof raw);
    } else if (length > 0) {
        std::memcpy(buffer, seg + NIMBO_SHM_SEGHDR_SIZE + offset, static_cast<size_t>(length));
    }
    // If the host wrote during the copy, nothing is decoded and no stamp is kept, so the next
    // unforced read still sees the segment as changed.
    if (!nimbo_shm_seg_settled(seg, before)) {
        throw NimboShmSegStampChangedErr();
    }
    if (header) {
        *static_cast<_nimbo_shm_seghdr_t*>(buffer) = decodeHeader(raw);
    } else {
        updateSegmentReadTimeStamp(stamp, id, version);
    }
}

void NimboShmMgr::putSegmentDataConfig(uint16_t id, void const* data, int factor1, int factor2, uint16_t version) {
    uint32_t size = 0;
    unsigned char* seg = segmentAt(id, version, size);
    // Each factor must fit the header's 16-bit field, and their product, taken in 64 bits, must
    // not exceed the segment size. Factors 300 and 4 give 1200 bytes, which is too many for a
    // 1024-byte segment.
    if (factor1 < 0 || factor2 < 0 || factor1 > UINT16_MAX || factor2 > UINT16_MAX ||
        static_cast<int64_t>(factor1) * factor2 > size) {
        throw NimboShmSegDataOutBoundErr();
    }
    NimboTimeStamp now(true);
    nimbo_shm_stamp_t clock = {now.secs(), now.usecs()};
    nimbo_shm_seg_write(seg, data, static_cast<size_t>(factor1) * static_cast<size_t>(factor2),
                        static_cast<uint16_t>(factor1), static_cast<uint16_t>(factor2), clock);
}

bool NimboShmMgr::segmentChangedSinceRead(NimboTimeStamp const& stamp, uint16_t id, uint16_t version) {
    auto kept = m_readStamps.find(segmentKey(id, version));
    return kept == m_readStamps.end() || kept->second.different(stamp);
}

void NimboShmMgr::updateSegmentReadTimeStamp(NimboTimeStamp const& stamp, uint16_t id, uint16_t version) {
    auto kept = m_readStamps.find(segmentKey(id, version));
    if (kept != m_readStamps.end()) {
        kept->second = stamp;
    } else {
        m_readStamps.emplace(segmentKey(id, version), stamp);
    }
}

std::string NimboShmMgr::segmentKey(uint16_t id, uint16_t version) {
    // Example: id 7 with version 2 gives "vts7-2", so one id under two versions keeps two separate
    // stamps.
    return "vts" + std::to_string(id) + "-" + std::to_string(version);
}

}  // namespace Hal
