#ifndef HAL_GUEST_NIMBOVLANCFGMGR_H
#define HAL_GUEST_NIMBOVLANCFGMGR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "guest/NimboVlanRec.h"
#include "nimbo/nimbo_shm.h"
#include "svc/sw/SwSvc.h"

namespace Hal {

class NimboSegReader;

// The VLANs a virtual guest's host allows it: segment 5 of the host's
// configuration device (0xB7B7:0xF101), read on request and handed out as a
// SwSvc::NimboVlanInfos. The segment's write stamp tells whether the host
// changed it since the last good read. No lock: callers serialise requests.
//
// The segment is an array of 40-byte records without a header: a 32-byte
// name, ended by a NUL inside the field, and a little-endian 16-bit tag;
// the last 6 bytes are reserved. A remainder of fewer than 40 bytes is
// ignored.
class NimboVlanCfgMgr {
public:
    static constexpr uint16_t kSegId = 5;
    static constexpr std::size_t kRecSize = 40;
    static constexpr std::size_t kNameSize = 32;
    static constexpr std::size_t kTagOffset = 32;

    // Reads through the interface of device 0xB7B7:0xF101 whatever `vendor`
    // and `device` say (creating the interface on first use; its errors pass
    // out). `version` is the segment's.
    NimboVlanCfgMgr(uint16_t vendor, uint16_t device, uint16_t version);
    // Reads through `reader` (not owned), for a test's reader with faults.
    NimboVlanCfgMgr(NimboSegReader& reader, uint16_t version);
    ~NimboVlanCfgMgr();
    NimboVlanCfgMgr(NimboVlanCfgMgr const&) = delete;
    NimboVlanCfgMgr& operator=(NimboVlanCfgMgr const&) = delete;

    // Fills `infos`; every outcome is in its status, nothing is thrown:
    //   1  the segment was read: `vlans` is exactly its records, `version`
    //      the segment's;
    //   2  the stamp equals that of the last good read and `force` is false:
    //      nothing read, `vlans` and `version` as the caller left them;
    //   3  a SvcErr (the segment's query or copy failed), logged;
    //   4  another standard exception, logged.
    // `vlans` and `version` change only with status 1. The stamp is kept
    // only once the records are in place, so a failed request is read again
    // by the next one even when the host has not written since.
    void getHostVlanConfigs(SwSvc::NimboVlanInfos& infos, bool force);

    // Adds the whole records of the `size` bytes at `data` to `vlans`, in
    // order; the first record of a name holds, later ones are dropped. A
    // name field without a NUL gives its 32 bytes; nothing past a record's
    // 40 bytes, or past `size`, is read.
    static void decodeVlans(uint8_t const* data, std::size_t size,
                            std::map<std::string, NimboVlanRec>& vlans);

    _nimbo_shm_seg_id_t const& segId() const { return m_segId; }

private:
    NimboSegReader* m_reader;
    _nimbo_shm_seg_id_t m_segId;
    _nimbo_time_stamp_t m_stamp = {0, 0};
};

}  // namespace Hal

#endif
