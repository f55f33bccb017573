/*
 * Reads the host's VLAN segment through a NimboSegReader and decodes it into named records.
 * getHostVlanConfigs first queries the segment's size and write stamp, and skips the copy when the
 * stamp matches the last good read. Otherwise it copies the bytes and passes them to decodeVlans.
 * m_stamp is the only state kept between requests.
 */
#include "guest/NimboVlanCfgMgr.h"

#include <cstring>
#include <exception>
#include <ostream>
#include <vector>

#include "core/LogDev.h"
#include "core/SvcErr.h"
#include "guest/MkNimboShmIntf.h"
#include "guest/NimboSegReader.h"

namespace Hal {

namespace {

char const kSite[] = "NimboVlanCfgMgr";

void warn(unsigned line, char const* prefix, char const* text) {
    LogDev::Ostream os;
    os(LOG_LVL_WARNING, kSite, line, true) << prefix << text << std::endl;
}

bool sameStamp(_nimbo_time_stamp_t const& a, _nimbo_time_stamp_t const& b) {
    return a.sec == b.sec && a.usec == b.usec;
}

}  // namespace

NimboVlanCfgMgr::NimboVlanCfgMgr(uint16_t /*vendor*/, uint16_t /*device*/, uint16_t version)
    : NimboVlanCfgMgr(NimboCfgShmIntf::instance(), version) {}

NimboVlanCfgMgr::NimboVlanCfgMgr(NimboSegReader& reader, uint16_t version)
    : m_reader(&reader), m_segId{kSegId, version} {}

NimboVlanCfgMgr::~NimboVlanCfgMgr() = default;

void NimboVlanCfgMgr::decodeVlans(uint8_t const* data, std::size_t size,
                                  std::map<std::string, NimboVlanRec>& vlans) {
    // `at` never passes `size`, so the subtraction cannot wrap. For size 100, records start at 0
    // and 40; at 80 only 20 bytes remain and the loop stops.
    for (std::size_t at = 0; size - at >= kRecSize; at += kRecSize) {
        uint8_t const* rec = data + at;
        void const* nul = std::memchr(rec, '\0', kNameSize);
        std::size_t const len = nul != nullptr ? static_cast<uint8_t const*>(nul) - rec : kNameSize;
        NimboVlanRec v;
        v.name.assign(reinterpret_cast<char const*>(rec), len);
        // Low byte first: bytes 0x64 and 0x00 give tag 100.
        v.tag = static_cast<uint16_t>(rec[kTagOffset] | rec[kTagOffset + 1] << 8);
        vlans.emplace(v.name, v);
    }
}

void NimboVlanCfgMgr::getHostVlanConfigs(SwSvc::NimboVlanInfos& infos, bool force) {
    try {
        _nimbo_time_stamp_t stamp = {0, 0};
        uint32_t const size = m_reader->querySeg(m_segId, &stamp);
        // m_stamp starts at {0, 0}, so a segment stamped {0, 0} reports unchanged until a forced
        // request.
        if (!force && sameStamp(stamp, m_stamp)) {
            infos.status = SwSvc::NimboVlanInfos::STATUS_UNCHANGED;
            return;
        }
        if (size == 0) {
            infos.vlans.clear();
        } else {
            std::vector<uint8_t> buf(size, 0);
            // The host may have shortened the segment since the query: only
            // what was copied holds records, never the buffer's zero tail.
            uint32_t const copied = m_reader->copyDataSeg(m_segId, buf.data(), size);
            infos.vlans.clear();
            decodeVlans(buf.data(), copied < size ? copied : size, infos.vlans);
        }
        m_stamp = stamp;
        infos.status = SwSvc::NimboVlanInfos::STATUS_REFRESHED;
        infos.version = m_segId.version;
    } catch (SvcErr const& e) {
        warn(__LINE__, "getHostVlanConfigs ", e.what());
        infos.status = SwSvc::NimboVlanInfos::STATUS_SVC_ERR;
    } catch (std::exception const& e) {
        warn(__LINE__, "NimboVlanCfgSvc exception:", e.what());
        infos.status = SwSvc::NimboVlanInfos::STATUS_OTHER_ERR;
    }
}

}  // namespace Hal
