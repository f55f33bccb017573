#ifndef HAL_GUEST_NIMBOSEGREADER_H
#define HAL_GUEST_NIMBOSEGREADER_H

#include <cstdint>

#include "nimbo/nimbo_shm.h"

namespace Hal {

// What a reader of one host shared-memory segment needs of the device's
// interface: the segment's size and stamp, and a copy of its data. The
// production reader is NimboShmIntf; a test hands a reader with faults to
// the users that accept one.
class NimboSegReader {
public:
    virtual ~NimboSegReader();

    // The size of the segment's data (0: none) and, when `stamp` is not
    // null, its write stamp. Throws a SvcErr when the segment cannot be
    // queried.
    virtual uint32_t querySeg(_nimbo_shm_seg_id_t const& seg, _nimbo_time_stamp_t* stamp) = 0;
    // Copies at most `length` bytes of the segment's data into `buffer` and
    // returns how many. Throws a SvcErr when the segment cannot be read.
    virtual uint32_t copyDataSeg(_nimbo_shm_seg_id_t const& seg, void* buffer, uint32_t length) = 0;
};

}  // namespace Hal

#endif
