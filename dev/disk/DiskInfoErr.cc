/*
 * Defines the prefix and message texts of the disk-info error types.
 */
#include "dev/disk/DiskInfoErr.h"

namespace Hal {

char const diskInfo[] = "Disk Info";
char const diskInfoOpen[] = "failed to open disk";
char const diskInfoIo[] = "failed to access disk command";

}  // namespace Hal
