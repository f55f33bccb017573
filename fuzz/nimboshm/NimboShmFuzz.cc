// Fuzz target of the two readers of a host shared-memory area: the segment
// library and the guest's direct manager. Each input is an area, held in a
// heap buffer of exactly its length so that any read or write past the end
// is a sanitizer report; both readers look up, query, copy and write every
// segment the table names (and the system's own 1, 5 and 7), whatever the
// table says of offsets, sizes, counts and factors.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "base/TimeSource.h"
#include "core/LogCallback.h"
#include "core/LogSvc.h"
#include "guest/NimboShmMgr.h"
#include "nimbo/nimbo_shm.h"
#include "nimbo/nimbo_shm_layout.h"

namespace {

// Formats every log line, so that the log sites run too.
class Discard : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};

Discard g_discard;
// Reads retry on the project's clock while a segment is mid-write; a fake
// one makes that instant.
Hal::Time::FakeSource* g_clock = nullptr;

// Every (id, version) the table's first entries name, and the system's own.
std::set<std::pair<uint16_t, uint16_t>> segmentsNamed(uint8_t const* data, size_t size) {
    std::set<std::pair<uint16_t, uint16_t>> out = {{1, 0xB701}, {5, 0xB701}, {7, 0xB701}};
    for (unsigned i = 0; i < NIMBO_SHM_TABLE_ENTRIES; ++i) {
        size_t at = NIMBO_SHM_TABLE + i * NIMBO_SHM_ENTRY_SIZE;
        if (at + NIMBO_SHM_ENTRY_SIZE > size) {
            break;
        }
        out.insert({nimbo_shm_get16(data + at + NIMBO_SHM_ENT_ID), nimbo_shm_get16(data + at + NIMBO_SHM_ENT_VERSION)});
    }
    return out;
}

void library(unsigned char* area, uint32_t size, std::set<std::pair<uint16_t, uint16_t>> const& segs) {
    nimbo_shm_handle_t h = nimbo_shm_reader_attach_by_shmem(area, size);
    std::vector<unsigned char> buf(0x10000);
    for (auto const& s : segs) {
        _nimbo_shm_seg_id_t seg = {s.first, s.second};
        _nimbo_time_stamp_t stamp;
        uint32_t n = 0;
        nimbo_shm_query_dataseg(&h, &seg, &stamp, &n);
        n = static_cast<uint32_t>(buf.size());
        nimbo_shm_copy_dataseg(&h, &seg, buf.data(), &n);
        n = 3;
        nimbo_shm_copy_dataseg(&h, &seg, buf.data(), &n);
        nimbo_shm_write_dataseg(&h, &seg, "heartbeat!!!", 12);
    }
    nimbo_shm_reader_detach(&h);
}

void manager(unsigned char* area, uint32_t size, uint16_t version,
             std::set<std::pair<uint16_t, uint16_t>> const& segs) {
    Hal::NimboShmMgr m(area, size, version);
    m.genericHdrChanged();
    std::vector<char> buf(0x10000);
    for (auto const& s : segs) {
        uint32_t offset = 0, segSize = 0;
        m.segmentHdrOffset(s.first, offset, segSize, s.second);
        int whole = static_cast<int>(segSize < buf.size() ? segSize : buf.size());
        _nimbo_shm_seghdr_t hdr;
        try {
            m.getSegmentDataHdr(s.first, &hdr, s.second, false);
        } catch (Hal::SvcErr const&) {
        }
        for (int len : {whole, 1, 0}) {
            try {
                m.getSegmentDataConfig(s.first, buf.data(), 0, len, s.second, true);
            } catch (Hal::SvcErr const&) {
            }
        }
        try {
            m.getSegmentDataConfig(s.first, buf.data(), whole, 1, s.second, false);
        } catch (Hal::SvcErr const&) {
        }
        try {
            m.putSegmentDataConfig(s.first, "0123456789ab", 3, 4, s.second);
        } catch (Hal::SvcErr const&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Hal::LogSvc::setCallback(&g_discard);
    g_clock = new Hal::Time::FakeSource(std::chrono::seconds(1000000000));
    Hal::Time::setSource(g_clock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) {
        return 0;
    }
    auto segs = segmentsNamed(data, size);
    uint32_t n = static_cast<uint32_t>(size);
    // A fresh exact-length copy for each reader: the writes change it.
    std::vector<unsigned char> area(data, data + size);
    library(area.data(), n, segs);
    area.assign(data, data + size);
    manager(area.data(), n, 0xB701, segs);
    area.assign(data, data + size);
    manager(area.data(), n, 0x0100, segs);
    return 0;
}
