#ifndef HAL_GUEST_NIMBOSHMERR_H
#define HAL_GUEST_NIMBOSHMERR_H

#include "core/BasicErr.h"
#include "core/ErrFormatter.h"
#include "core/SvcErr.h"

namespace Hal {

// Errors of the guest's segment interface (NimboShmIntf). The library's
// status goes to the log line only.
extern char const nimboShmIntf[];              // "nimboShmIntf"
extern char const nimboShmQuerySegErr[];       // "Query segment error"
extern char const nimboShmCopyDataSegErr[];    // "Copy data segment error"
extern char const nimboShmWriteDataSegErr[];   // "Write data segment error"

typedef BasicErr<nimboShmIntf, nimboShmQuerySegErr, SvcErr, ErrFormatter> NimboShmQuerySegErr;
typedef BasicErr<nimboShmIntf, nimboShmCopyDataSegErr, SvcErr, ErrFormatter> NimboShmCopyDataSegErr;
typedef BasicErr<nimboShmIntf, nimboShmWriteDataSegErr, SvcErr, ErrFormatter> NimboShmWriteDataSegErr;

// Errors of the direct manager (NimboShmMgr).
extern char const nimboShm[];                  // "nimboShmMgr"
extern char const nimboShmNoSuchSeg[];         // "No such Segment"
extern char const nimboShmSegDataOutBound[];   // "Segment data beyond the size limit"
extern char const nimboShmSegDataNoChange[];   // "Segment data/timestamp no change"
extern char const nimboShmSegStampChanged[];   // "Segment timestamp changed"
extern char const nimboShmSegStatusInvalid[];  // "Segment invalid"

// Not in the table, in an invalid area, or placed outside the area.
typedef BasicErr<nimboShm, nimboShmNoSuchSeg, SvcErr, ErrFormatter> NimboShmNoSuchSegErr;
typedef BasicErr<nimboShm, nimboShmSegDataOutBound, SvcErr, ErrFormatter> NimboShmSegDataOutBoundErr;
typedef BasicErr<nimboShm, nimboShmSegDataNoChange, SvcErr, ErrFormatter> NimboShmSegDataNoChangeErr;
// The host wrote the segment while it was read.
typedef BasicErr<nimboShm, nimboShmSegStampChanged, SvcErr, ErrFormatter> NimboShmSegStampChangedErr;
// The host was writing the segment when the read began.
typedef BasicErr<nimboShm, nimboShmSegStatusInvalid, SvcErr, ErrFormatter> NimboShmSegStatusInvalidErr;

}  // namespace Hal

#endif
