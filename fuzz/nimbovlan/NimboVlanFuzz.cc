// Fuzz target of the guest's VLAN records. Each input is a segment's data:
// decoded into a map (no more entries than whole 40-byte records, each name
// at most 32 bytes without a NUL, each entry the first record of its name,
// read without looking past the input), then read through a manager whose
// segment holds the input, forced and not, with the copy cut short by the
// input's first byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/LogCallback.h"
#include "core/LogSvc.h"
#include "guest/NimboSegReader.h"
#include "guest/NimboVlanCfgMgr.h"

namespace {

// Formats every log line, so that the log sites run too.
class Discard : public Hal::LogCallback {
public:
    void log(Hal::LogLevel, std::string const&, char const*, unsigned int, bool) override {}
};

Discard g_discard;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// The input as a segment; the host rewrites it before every query.
class InputSeg : public Hal::NimboSegReader {
public:
    InputSeg(uint8_t const* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t querySeg(_nimbo_shm_seg_id_t const&, _nimbo_time_stamp_t* stamp) override {
        ++m_stamp.usec;
        if (stamp != nullptr) {
            *stamp = m_stamp;
        }
        return static_cast<uint32_t>(m_size);
    }
    uint32_t copyDataSeg(_nimbo_shm_seg_id_t const&, void* buffer, uint32_t length) override {
        uint32_t n = length < m_size ? length : static_cast<uint32_t>(m_size);
        if (m_size > 0 && m_data[0] < n) {
            n = m_data[0];
        }
        std::memcpy(buffer, m_data, n);
        return n;
    }

private:
    uint8_t const* m_data;
    size_t m_size;
    _nimbo_time_stamp_t m_stamp = {0, 0};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Hal::LogSvc::setCallback(&g_discard);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t const rec = Hal::NimboVlanCfgMgr::kRecSize;
    // A copy of exactly the input's length, so that a read past it is seen.
    std::vector<uint8_t> bytes(data, data + size);
    std::map<std::string, Hal::NimboVlanRec> vlans;
    Hal::NimboVlanCfgMgr::decodeVlans(bytes.data(), bytes.size(), vlans);
    check(vlans.size() <= size / rec);

    std::set<std::string> seen;
    for (size_t at = 0; at + rec <= size; at += rec) {
        size_t len = 0;
        while (len < Hal::NimboVlanCfgMgr::kNameSize && data[at + len] != 0) {
            ++len;
        }
        std::string const name(reinterpret_cast<char const*>(data + at), len);
        if (!seen.insert(name).second) {
            continue;
        }
        auto const found = vlans.find(name);
        check(found != vlans.end() && found->second.name == name);
        uint16_t const tag = static_cast<uint16_t>(data[at + 32] | data[at + 33] << 8);
        check(found->second.tag == tag);
    }
    check(seen.size() == vlans.size());

    InputSeg seg(bytes.data(), bytes.size());
    Hal::NimboVlanCfgMgr mgr(seg, 0xB701);
    for (bool force : {false, true}) {
        Hal::SwSvc::NimboVlanInfos infos;
        mgr.getHostVlanConfigs(infos, force);
        check(infos.status == Hal::SwSvc::NimboVlanInfos::STATUS_REFRESHED && infos.version == 0xB701);
        check(infos.vlans.size() <= vlans.size());
    }
    return 0;
}
