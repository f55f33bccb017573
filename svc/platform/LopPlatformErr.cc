/*
 * Defines, with external linkage, the platform prefixes and failure texts that LopPlatformErr.h
 * passes as template arguments to BasicErr: one prefix per platform and one text per critical
 * identity read.
 */
#include "svc/platform/LopPlatformErr.h"

namespace Hal {

const char UlvarethPlatformPrefix[] = "UlvarethPlatform";
const char UlvarethCritGetSlotErrStr[] = "unable to obtain slot";
const char UlvarethCritChassisIdErrStr[] = "unable to obtain chassis ID";
const char UlvarethCritTalvoSerialErrStr[] = "unable to obtain TALVO serial";
const char UlvarethCritBaseMacErrStr[] = "unable to obtain base MAC";

const char SaskelPlatformPrefix[] = "SaskelPlatform";
const char SaskelCritBaseMacErrStr[] = "unable to obtain base MAC";
const char SaskelCritTalvoSerialErrStr[] = "unable to obtain TALVO serial";

}  // namespace Hal
